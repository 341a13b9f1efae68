/*
 * qelman: copies the pictures and documents of a memory card into a
 * folder on the computer.
 *
 * A host loads the library, asks CreateQelManClass for a manager and calls
 * its operations through the IQelMan interface. The order of the interface's
 * virtual slots is fixed:
 *
 *   slot 0  destructor        (a host calls Release instead)
 *   slot 1  Release
 *   slot 2  OpenFolder
 *   slot 3  Transfer
 *   slot 4  GetLastResult
 *
 * On 32-bit Windows every slot uses the thiscall convention, the object
 * pointer in ECX, as Microsoft's compiler calls member functions. Slot 0
 * is laid out as that compiler's scalar deleting destructor: one slot,
 * taking a flags argument whose bit 0 frees the object. The interfaces
 * below therefore declare it as an ordinary virtual function instead of a
 * C++ destructor, which some compilers spread over two slots.
 *
 * This header serves C++ hosts (Microsoft's compiler, MinGW, GCC on Linux)
 * and, through the IQelManVtbl view, C hosts whose compiler can declare
 * thiscall function pointers (GCC and Clang).
 *
 * Text is UTF-16: wchar_t on Windows, char16_t on Linux.
 *
 * Paths on Linux: every path a host passes (source, destination,
 * folderPath) and every path the library hands back (the handlers below)
 * is a Linux path in UTF-16. Every character stands for itself: "*", "?",
 * ":" and "\" are ordinary name characters, "/" is the only separator and
 * nothing is trimmed. A byte of a name that is not UTF-8 is written as the
 * lone surrogate U+DC80 + (byte - 0x80), and comes back the same way. On
 * Windows paths are Windows paths, as the shell takes them.
 */
#ifndef QELMAN_H
#define QELMAN_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
typedef wchar_t QelChar;
#elif defined(__cplusplus)
typedef char16_t QelChar;
#else
#include <uchar.h>
typedef char16_t QelChar;
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define QEL_THISCALL __thiscall
#define QEL_CDECL __cdecl
#else
#define QEL_THISCALL
#define QEL_CDECL
#endif

#if defined(QELMAN_BUILDING_LIBRARY)
#if defined(_WIN32)
#define QEL_API /* exported by the library's export definition */
#else
#define QEL_API __attribute__((visibility("default")))
#endif
#elif defined(_WIN32)
#define QEL_API __declspec(dllimport)
#else
#define QEL_API
#endif

/* Result of a transfer. 0 is success; negative values are the library's own
 * failures; any other value is the shell copy's own return value, passed on. */
typedef int32_t QelTransferResult;

#define QEL_RESULT_OK 0
/* An unexpected internal error (an impossible string or list length). */
#define QEL_RESULT_INTERNAL_ERROR (-1)
#define QEL_RESULT_OUT_OF_MEMORY (-2)
#define QEL_RESULT_INVALID_ARGUMENTS (-4)
#define QEL_RESULT_DESTINATION_NOT_WRITABLE (-11)
#define QEL_RESULT_FOLDERS_TOO_DEEP (-12)
#define QEL_RESULT_NO_DATE_PATTERN (-14)
#define QEL_RESULT_NO_FILE_DATE (-15)
#define QEL_RESULT_DESTINATION_VOLUME_SILENT (-17)
#define QEL_RESULT_SOURCE_VOLUME_UNREADABLE (-18)
/* Part of the card could not be read (a folder that could not be listed,
 * or whose listing ended early on an error); everything else was copied.
 * Returned only where the copy itself succeeded. */
#define QEL_RESULT_CARD_PARTLY_UNREADABLE (-19)

/* The Win32 and shell codes a host receives: as a transfer's result (the
 * shell copy's return value, passed on) and, on Linux, as the `error` of a
 * file's outcome or of a notice. Others may come from the system. */
#define QEL_ERROR_FILE_NOT_FOUND 2
#define QEL_ERROR_PATH_NOT_FOUND 3
#define QEL_ERROR_ACCESS_DENIED 5
#define QEL_ERROR_INVALID_HANDLE 6
#define QEL_ERROR_NOT_ENOUGH_MEMORY 8
#define QEL_ERROR_WRITE_PROTECT 19
/* The destination drive failed or was removed while a file was written. */
#define QEL_ERROR_WRITE_FAULT 29
/* The card failed or was removed while a file was read. */
#define QEL_ERROR_READ_FAULT 30
#define QEL_ERROR_GEN_FAILURE 31
#define QEL_ERROR_SHARING_VIOLATION 32
/* The source gave fewer bytes than its size: it changed or is damaged. */
#define QEL_ERROR_HANDLE_EOF 38
/* The source is not a regular file. */
#define QEL_ERROR_NOT_SUPPORTED 50
#define QEL_ERROR_FILE_EXISTS 80
#define QEL_ERROR_INVALID_PARAMETER 87
#define QEL_ERROR_DISK_FULL 112
#define QEL_ERROR_INVALID_NAME 123
#define QEL_ERROR_ALREADY_EXISTS 183
#define QEL_ERROR_FILENAME_EXCED_RANGE 206
/* The user or the host cancelled the copy, or a plan handler declined it. */
#define QEL_ERROR_CANCELLED 1223

#if defined(_MSC_VER) && !defined(__cplusplus)
#define QEL_INLINE __inline
#else
#define QEL_INLINE inline
#endif

/* Any result or error code above in words (English, no final stop); null
 * for a code this header does not name, which a host shows as a number. */
static QEL_INLINE const char* QelResultText(int32_t code) {
  switch (code) {
    case QEL_RESULT_OK: return "success";
    case QEL_RESULT_INTERNAL_ERROR: return "internal error";
    case QEL_RESULT_OUT_OF_MEMORY: return "out of memory";
    case QEL_RESULT_INVALID_ARGUMENTS: return "invalid arguments";
    case QEL_RESULT_DESTINATION_NOT_WRITABLE: return "destination is not writable";
    case QEL_RESULT_FOLDERS_TOO_DEEP: return "card folders nest too deep";
    case QEL_RESULT_NO_DATE_PATTERN: return "no date pattern from the locale";
    case QEL_RESULT_NO_FILE_DATE: return "a file has no usable date";
    case QEL_RESULT_DESTINATION_VOLUME_SILENT: return "destination volume does not answer";
#ifdef _WIN32
    case QEL_RESULT_SOURCE_VOLUME_UNREADABLE:
      return "source volume cannot be read (the source must be a drive, such as E:\\)";
#else
    case QEL_RESULT_SOURCE_VOLUME_UNREADABLE: return "source volume cannot be read";
#endif
    case QEL_RESULT_CARD_PARTLY_UNREADABLE:
      return "part of the card could not be read; everything else was copied";
    case QEL_ERROR_FILE_NOT_FOUND:
    case QEL_ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case QEL_ERROR_ACCESS_DENIED: return "Permission denied";
    case QEL_ERROR_INVALID_HANDLE: return "invalid handle";
    case QEL_ERROR_NOT_ENOUGH_MEMORY: return "Cannot allocate memory";
    case QEL_ERROR_WRITE_PROTECT: return "Read-only file system";
    case QEL_ERROR_WRITE_FAULT: return "the destination drive was removed or stopped answering";
    case QEL_ERROR_READ_FAULT: return "the card was removed or stopped answering";
    case QEL_ERROR_GEN_FAILURE: return "the system reported a failure";
    case QEL_ERROR_SHARING_VIOLATION: return "Device or resource busy";
    case QEL_ERROR_HANDLE_EOF: return "the card gave fewer bytes than its size: it may be damaged";
    case QEL_ERROR_NOT_SUPPORTED: return "not a regular file";
    case QEL_ERROR_FILE_EXISTS:
    case QEL_ERROR_ALREADY_EXISTS: return "File exists";
    case QEL_ERROR_INVALID_PARAMETER: return "invalid parameter";
    case QEL_ERROR_DISK_FULL: return "No space left on device";
    case QEL_ERROR_INVALID_NAME: return "the name is not valid";
    case QEL_ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case QEL_ERROR_CANCELLED: return "cancelled";
    default: return 0;
  }
}

/* TransferOptions.folderMode */
#define QEL_FOLDERS_MIRROR 0u
#define QEL_FOLDERS_BY_MONTH 1u
#define QEL_FOLDERS_BY_DAY 2u

/* TransferOptions.typeMask */
#define QEL_TYPE_BMP 0x001u
#define QEL_TYPE_PNG 0x002u
#define QEL_TYPE_JPG 0x004u
#define QEL_TYPE_JPEG 0x008u
#define QEL_TYPE_TIF 0x010u
#define QEL_TYPE_TIFF 0x020u
#define QEL_TYPE_PDF 0x100u
#define QEL_TYPE_XPS 0x200u

/* TransferOptions.overwriteMode */
#define QEL_OVERWRITE_ASK 0u
#define QEL_OVERWRITE_REPLACE 1u
#define QEL_OVERWRITE_SKIP_NOT_OLDER 2u
/* Keep both: a card file whose name holds a different file at the
 * destination arrives as "<stem> (2)<.ext>", "(3)", ... (the first free
 * name); a card file already there, under its name or one of those, is
 * left out. "The same file" means the same size and the same last-write
 * time to the precision the destination keeps (two seconds on FAT).
 * Nothing existing is ever replaced; no contents are read. */
#define QEL_OVERWRITE_KEEP_BOTH 3u

/* The request of one transfer: 16 bytes, little-endian, fixed offsets. */
typedef struct TransferOptions {
  uint32_t folderMode;    /* 0 mirror, 1 by month, 2 by day */
  uint8_t addTodayFolder; /* mirror mode: below a folder named after today */
  uint8_t filterByType;   /* nonzero: only the types in typeMask */
  uint8_t reserved[2];    /* never read */
  uint32_t typeMask;      /* QEL_TYPE_* bits */
  uint32_t overwriteMode; /* QEL_OVERWRITE_*; larger values are rejected */
} TransferOptions;

#ifdef __cplusplus
#define QEL_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define QEL_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif
QEL_STATIC_ASSERT(sizeof(TransferOptions) == 16, "TransferOptions is 16 bytes");
QEL_STATIC_ASSERT(offsetof(TransferOptions, folderMode) == 0, "folderMode at 0");
QEL_STATIC_ASSERT(offsetof(TransferOptions, addTodayFolder) == 4, "addTodayFolder at 4");
QEL_STATIC_ASSERT(offsetof(TransferOptions, filterByType) == 5, "filterByType at 5");
QEL_STATIC_ASSERT(offsetof(TransferOptions, typeMask) == 8, "typeMask at 8");
QEL_STATIC_ASSERT(offsetof(TransferOptions, overwriteMode) == 12, "overwriteMode at 12");

#ifdef __cplusplus

/* Base of every object the library hands out. */
class IClassDll {
 public:
  /* Slot 0: destroys the object; bit 0 of `flags` also frees its memory.
   * Returns the object's address. Hosts call Release. */
  virtual void* QEL_THISCALL DeletingDestructor(unsigned int flags) = 0;
  /* Slot 1: destroys the object and frees it; the pointer is invalid after. */
  virtual void QEL_THISCALL Release() = 0;

 protected:
  ~IClassDll() = default;
};

/* The manager. */
class IQelMan : public IClassDll {
 public:
  /* Slot 2: opens `folderPath` in the file browser. False for null, or
   * when the browser could not be started. */
  virtual bool QEL_THISCALL OpenFolder(const QelChar* folderPath) = 0;
  /* Slot 3: copies the card at `source` into `destination` as `options`
   * ask. On Windows `source` is the card volume's root (E:\ or a share's
   * root), since its volume is queried; on Linux any folder. `*anyAborted`
   * is written only when the copy was started. The result is also kept for
   * GetLastResult. */
  virtual QelTransferResult QEL_THISCALL Transfer(void* ownerWindow,
                                                  const TransferOptions* options,
                                                  const QelChar* source,
                                                  const QelChar* destination,
                                                  bool* anyAborted) = 0;
  /* Slot 4: the result of the latest Transfer; 0 for a new manager. */
  virtual QelTransferResult QEL_THISCALL GetLastResult() = 0;

 protected:
  ~IQelMan() = default;
};

extern "C" {
#endif

#ifndef __cplusplus
/* The C view of IQelMan: the object's first field points at its slots. */
struct IQelMan;
typedef struct IQelManVtbl {
  void* (QEL_THISCALL* DeletingDestructor)(struct IQelMan* self, unsigned int flags);
  void(QEL_THISCALL* Release)(struct IQelMan* self);
  unsigned char(QEL_THISCALL* OpenFolder)(struct IQelMan* self, const QelChar* folderPath);
  QelTransferResult(QEL_THISCALL* Transfer)(struct IQelMan* self, void* ownerWindow,
                                            const TransferOptions* options,
                                            const QelChar* source, const QelChar* destination,
                                            unsigned char* anyAborted);
  QelTransferResult(QEL_THISCALL* GetLastResult)(struct IQelMan* self);
} IQelManVtbl;
typedef struct IQelMan {
  const IQelManVtbl* lpVtbl;
} IQelMan;
#endif

/* The library's only export: a new manager, or null when memory ran out. */
typedef IQelMan*(QEL_CDECL* CreateQelManClassFn)(void);
QEL_API IQelMan* QEL_CDECL CreateQelManClass(void);

#ifndef _WIN32
/*
 * Linux only. The copy itself is carried out by the library's own copy
 * engine, which stands in for the Windows shell's copy and its windows. A
 * host may install handlers that answer the questions the shell would ask
 * and hear the progress it would show. Without a confirmation handler an
 * existing destination file is never replaced unless the transfer asked
 * for replacement; it is skipped and reported as an aborted operation.
 */

/* Answers of a confirmation handler. */
#define QEL_CONFLICT_REPLACE 1
#define QEL_CONFLICT_SKIP 2
#define QEL_CONFLICT_REPLACE_ALL 3
#define QEL_CONFLICT_SKIP_ALL 4
#define QEL_CONFLICT_CANCEL 5

typedef struct QelCopyProgress {
  uint64_t totalFiles;             /* files in the request */
  uint64_t totalBytes;             /* their bytes */
  uint64_t filesDone;              /* files finished (copied, skipped or failed) */
  uint64_t bytesDone;              /* bytes of the request done so far */
  const QelChar* currentSource;      /* file being copied; null in the first call */
  const QelChar* currentDestination; /* its destination; null in the first call */
} QelCopyProgress;

/* One file of a copy request, as the plan handler hears it. */
typedef struct QelCopyPair {
  const QelChar* source;      /* the card file */
  const QelChar* destination; /* where it is to go */
  uint64_t bytes;             /* its size when the request started */
} QelCopyPair;

/* What became of one file of a copy request. */
#define QEL_OUTCOME_COPIED 0
#define QEL_OUTCOME_SKIPPED_BY_ANSWER 1  /* it existed; the host answered skip */
#define QEL_OUTCOME_SKIPPED_UNANSWERED 2 /* it existed; no handler was there to ask */
#define QEL_OUTCOME_FAILED 3             /* `error` holds the Win32 error code */
#define QEL_OUTCOME_NOT_REACHED 4        /* the copy was cancelled before it */

typedef struct QelFileOutcome {
  const QelChar* source;
  const QelChar* destination;
  uint32_t outcome; /* QEL_OUTCOME_* */
  /* QEL_ERROR_* (a Win32 code) for QEL_OUTCOME_FAILED, else 0. Among them:
   * QEL_ERROR_HANDLE_EOF, the card file ended before its size, so it may be
   * damaged; QEL_ERROR_READ_FAULT, the card failed or was removed;
   * QEL_ERROR_WRITE_FAULT, the destination drive did. */
  uint32_t error;
  uint64_t bytes;   /* bytes written to the destination */
  /* For QEL_OUTCOME_FAILED: the errno of the Linux call that failed (EIO,
   * ENOTCONN, ENOSPC, ...), or 0 where the failure had no such cause (a
   * card file that gave fewer bytes than its size, a destination that is
   * the card file itself). 0 for every other outcome. */
  int32_t systemError;
} QelFileOutcome;

/* Kinds of notices from the collection, before the copy starts. */
#define QEL_NOTICE_FOLDER_UNREADABLE 1 /* `path`: card folder; `error`: Win32 code */
#define QEL_NOTICE_NOT_NEWER 2         /* `path`: card file left out (overwrite mode 2);
                                          `otherPath`: its existing destination */
#define QEL_NOTICE_RENAMED 3           /* `path`: card file whose destination another
                                          card file took, or (keep-both mode) a
                                          different file holds; `otherPath`: its new name */
#define QEL_NOTICE_ALREADY_IMPORTED 4  /* `path`: card file left out (keep-both mode) as
                                          the same file is there; `otherPath`: that file */

typedef struct QelNotice {
  uint32_t kind;         /* QEL_NOTICE_* */
  uint32_t error;        /* Win32 error code, or 0 */
  const QelChar* path;
  const QelChar* otherPath; /* null where the kind has none */
} QelNotice;

/* Every handler may be null. Paths and records are valid during the call
 * only. */
typedef struct QelCopyHandlers {
  void* context; /* handed back to each handler */
  /* `destination` exists: replace it? Returns a QEL_CONFLICT_* answer; any
   * other value skips the file. */
  int (*confirmReplace)(void* context, const QelChar* source, const QelChar* destination);
  /* First with the totals, then as files and bytes are done. Nonzero
   * cancels the copy. */
  int (*progress)(void* context, const QelCopyProgress* progress);
  /* Once per request, before anything is copied: every pair, in order.
   * Nonzero declines the request: nothing is copied, and the copy ends
   * with QEL_ERROR_CANCELLED and an aborted operation reported. */
  int (*plan)(void* context, const QelCopyPair* pairs, size_t count);
  /* Once for every pair of the request, in its order, when its outcome is
   * known: a copy is known to be copied once the request's final flush of
   * its drive succeeded, so the outcomes come at the end of the copy; one
   * whose flush failed fails with that error. Pairs not reached because
   * of a cancel are reported too, after the cancel. The pair in hand when
   * the host cancels fails with QEL_ERROR_CANCELLED. */
  void (*fileDone)(void* context, const QelFileOutcome* outcome);
  /* What the collection decided that a host may want to name. */
  void (*notice)(void* context, const QelNotice* notice);
} QelCopyHandlers;

/* Installs the handlers for every later transfer of the process; null, or
 * null members, remove them. Call it while no transfer is running. */
QEL_API void QelSetCopyHandlers(const QelCopyHandlers* handlers);
#endif

#ifdef __cplusplus
}
#endif

#endif /* QELMAN_H */
