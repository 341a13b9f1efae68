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
 *
 * Example: a Linux host's whole transfer, the card's files into day
 * folders (on Windows the paths are L"E:\\" and L"C:\\Photos"):
 *
 *   #include <cstdio>
 *
 *   #include "qelman.h"
 *
 *   int main() {
 *     if (QelVersion() / 1000000 != QEL_VERSION_MAJOR) return 1;  // another ABI
 *     IQelMan* manager = CreateQelManClass();
 *     if (manager == nullptr) return 1;  // out of memory
 *     TransferOptions options{};  // every file type
 *     options.folderMode = QEL_FOLDERS_BY_DAY;
 *     options.overwriteMode = QEL_OVERWRITE_KEEP_BOTH;
 *     bool aborted = false;
 *     const QelTransferResult result = manager->Transfer(
 *         nullptr, &options, u"/media/card", u"/home/me/Pictures", &aborted);
 *     const char* words = QelResultText(result);
 *     if (words != nullptr) std::printf("%s\n", words);
 *     else std::printf("error %d\n", static_cast<int>(result));
 *     if (aborted) std::printf("some files were not copied\n");
 *     manager->Release();
 *     return result == QEL_RESULT_OK ? 0 : 1;
 *   }
 *
 * Threads. Transfer is one synchronous call on the host's thread: it
 * returns when the copy has ended. A manager holds no lock, so calls on
 * one manager must not overlap; separate managers may be used from
 * separate threads, and transfer at the same time.
 *
 * On Windows the library starts no thread of its own; the shell's copy
 * shows its windows, owned by `ownerWindow`, during the call.
 *
 * On Linux every handler a host installs (QelSetCopyHandlers) is called on
 * the thread that called Transfer, during that call. The library may start
 * threads of its own during a Transfer, to examine a large card folder's
 * entries ahead of the collection, to copy a long request's small files
 * ahead of the copy and to write each destination of a verified or backed
 * up copy; they never call the host, and all of them have ended
 * when Transfer returns. Each starts with the asynchronous signals blocked,
 * so a signal sent to the process (SIGINT, SIGTERM, SIGCHLD, ...) runs the
 * host's handler on one of the host's own threads; the signals of a fault
 * a thread causes itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
 * SIGABRT) stay open, so the host's crash handler sees a fault there as on
 * its own threads. A failure on one of them ends that Transfer with its
 * result, as on the host's thread: memory running out with
 * QEL_RESULT_OUT_OF_MEMORY.
 *
 * The handlers and the copy options (QelSetCopyOptions) belong to the
 * process, not to a manager, and are read without a lock: set them only
 * while no transfer runs in the process. Two managers that transfer at the
 * same time use the same ones: both call the same handlers with the same
 * context, each on its own thread, so the handlers may run at the same
 * time and must be safe for that (the calling thread tells the transfers
 * apart); and both verify and back up alike. A host that needs other
 * handlers or options for one of them runs the transfers one after the
 * other.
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

/* The version of this header, the library's version it was written for:
 * major.minor.patch. A host compares it with QelVersion's, the version of
 * the library it loaded. The major version is the ABI (the slots, the
 * records and the soname libqelman.so.<major>): a library of another major
 * version does not fit the header. */
#define QEL_VERSION_MAJOR 0
#define QEL_VERSION_MINOR 2
#define QEL_VERSION_PATCH 0
/* major * 1000000 + minor * 1000 + patch: 1002003 for 1.2.3. */
#define QEL_VERSION_NUMBER \
  (QEL_VERSION_MAJOR * 1000000u + QEL_VERSION_MINOR * 1000u + QEL_VERSION_PATCH)
#define QEL_VERSION_TEXT "0.2.0"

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
 * or whose listing ended early on an error, or an entry that a listing
 * showed but that could not be examined); everything else was copied.
 * Returned only where the copy itself succeeded. */
#define QEL_RESULT_CARD_PARTLY_UNREADABLE (-19)
/* The destination is the card itself or a folder below it (on Windows as
 * its path reads, in either case and with either separator; on Linux the
 * real folder, whatever links or ".." lead there). Nothing was written. */
#define QEL_RESULT_DESTINATION_INSIDE_CARD (-20)

/* The Win32 and shell codes a host receives: as a transfer's result (the
 * shell copy's return value, passed on) and, on Linux, as the `error` of a
 * file's outcome or of a notice. On Linux the library returns no others;
 * on Windows others may come from the system. */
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
/* On Linux, QelFileOutcome.error of a backup whose request destination
 * does not lie below QelCopyOptions.mainRoot. */
#define QEL_ERROR_BAD_PATHNAME 161
#define QEL_ERROR_ALREADY_EXISTS 183
#define QEL_ERROR_FILENAME_EXCED_RANGE 206
/* From the Windows shell's copy: a folder name that is not valid, or that
 * names a file. */
#define QEL_ERROR_DIRECTORY 267
/* The user or the host cancelled the copy, or a plan handler declined it. */
#define QEL_ERROR_CANCELLED 1223
/* On Linux, QelFileOutcome.error of a copy that was read back from the
 * drive and differed from the card file twice (the first bad copy was
 * removed and the file copied again): the copy on the drive differs from
 * the card. A Win32 error code of the library's own (bit 29 set). */
#define QEL_ERROR_COPY_DIFFERS 0x20000001u

/* The shell copy's own return values, older than the Win32 codes and
 * sharing numbers with some of them; as a transfer's result they mean
 * these. The Linux copy engine returns two: QEL_DE_SAMEFILE, also as the
 * `error` of a file copied onto itself, and QEL_DE_INVALIDFILES for a
 * request whose lists it cannot read. (The shell's 0xB7, a path that grew
 * past MAX_PATH, has the number of QEL_ERROR_ALREADY_EXISTS and reads as
 * that.) */
#define QEL_DE_SAMEFILE 0x71
#define QEL_DE_OPCANCELLED 0x75
#define QEL_DE_ACCESSDENIEDSRC 0x78
#define QEL_DE_PATHTOODEEP 0x79
#define QEL_DE_INVALIDFILES 0x7C
#define QEL_DE_FLDDESTISFILE 0x7E
#define QEL_DE_FILEDESTISFLD 0x80
#define QEL_DE_FILENAMETOOLONG 0x81
#define QEL_DE_DEST_IS_CDROM 0x82
#define QEL_DE_DEST_IS_DVD 0x83
#define QEL_DE_DEST_IS_CDRECORD 0x84
#define QEL_DE_FILE_TOO_LARGE 0x85
#define QEL_DE_UNKNOWN_ERROR 0x402
#define QEL_DE_ERRORONDEST 0x10000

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
    case QEL_RESULT_DESTINATION_INSIDE_CARD: return "the destination is inside the card";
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
    case QEL_ERROR_BAD_PATHNAME:
      return "the destination is not below the main destination folder, so has no place in a backup";
    case QEL_ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case QEL_ERROR_DIRECTORY: return "the folder name is not valid, or names a file";
    case QEL_ERROR_CANCELLED: return "cancelled";
    case QEL_ERROR_COPY_DIFFERS: return "the copy on the drive differs from the card";
    case QEL_DE_SAMEFILE: return "the source and the destination are the same file";
    case QEL_DE_OPCANCELLED: return "cancelled";
    case QEL_DE_ACCESSDENIEDSRC: return "access to the card file was denied";
    case QEL_DE_PATHTOODEEP: return "a source or destination path is too long";
    case QEL_DE_INVALIDFILES: return "a source or destination path is not valid";
    case QEL_DE_FLDDESTISFILE: return "a file is where a destination folder must go";
    case QEL_DE_FILEDESTISFLD: return "the destination is a folder";
    case QEL_DE_FILENAMETOOLONG: return "a file name is too long";
    case QEL_DE_DEST_IS_CDROM: return "the destination is a read-only CD";
    case QEL_DE_DEST_IS_DVD: return "the destination is a read-only DVD";
    case QEL_DE_DEST_IS_CDRECORD: return "the destination is a recordable CD, perhaps not formatted";
    case QEL_DE_FILE_TOO_LARGE: return "a file is too large for the destination's file system";
    case QEL_DE_UNKNOWN_ERROR: return "the copy failed (a source or destination path may not be valid)";
    case QEL_DE_ERRORONDEST: return "the copy failed at the destination";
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
/* The cameras' own types. Their bits count for a manager whose host has
 * called QelSetTransferExtras (any extras, the defaults too): a host of an
 * older library, which may set every bit of typeMask, goes on getting the
 * eight types above and nothing more. Each bit takes its extensions, in
 * any case:
 * RAW: CR2 CR3 CRW NEF NRW ARW SRF SR2 DNG RAF ORF RW2 PEF SRW X3F 3FR IIQ
 *      ERF MOS RWL DCR KDC MRW
 * video: MP4 MOV M4V MTS M2TS AVI MXF 3GP LRV INSV
 * HEIF: HEIC HEIF HIF AVIF */
#define QEL_TYPE_RAW 0x400u
#define QEL_TYPE_VIDEO 0x800u
#define QEL_TYPE_HEIF 0x1000u

/* TransferOptions.overwriteMode */
#define QEL_OVERWRITE_ASK 0u
#define QEL_OVERWRITE_REPLACE 1u
#define QEL_OVERWRITE_SKIP_NOT_OLDER 2u
/* Keep both: a card file whose name holds a different file at the
 * destination arrives as "<stem> (2)<.ext>", "(3)", ... (the first free
 * name); a card file already there, under its name or one of those, is
 * left out. "The same file" means the same size and the same last-write
 * time to the precision the destination keeps (two seconds on FAT).
 * Nothing existing is ever replaced but an empty file where the card file
 * is not empty (what a copy killed on a drive without unnamed files
 * leaves under the name it claimed): no different file, so the card file
 * takes its own name, on Linux replacing it in every mode (the Windows
 * shell asks). No contents are read, unless the
 * copy options (Linux) ask to compare existing files: then the same file
 * has the same bytes too, and one of other bytes is a different file. */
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

/*
 * How a manager's transfers file the card's files, past what
 * TransferOptions holds. A manager files as TransferOptions alone say
 * until its host calls QelSetTransferExtras (an export of library version
 * 0.2 on; a host that must run with an older library looks it up with
 * GetProcAddress or dlsym and does without where it is missing).
 */

/* QelTransferExtras.dateSource: the date that names a file's day or month
 * folder. */
#define QEL_DATE_MODIFIED 0u /* the file's last-write time, as the card keeps it */
/* The date the photo or video was taken, where the file holds one that can
 * be read: EXIF DateTimeOriginal of JPEG, TIFF-based RAW, CR3, HEIF and
 * RAF, the camera's clock as written (a photo taken at 06:30 in Tokyo on
 * the 15th goes into the 15th's folder wherever it is imported); the movie
 * header's creation time of MP4 and MOV, which is UTC, in the computer's
 * zone (on a FAT or exFAT card, a movie whose time, read as the camera's
 * clock, ends within minutes of its file's own time was written by a
 * camera that puts its local clock there, and is filed as written). A
 * file without one, or with a date before 1980 or after tomorrow,
 * is filed by its last-write time. Only the first bytes of a file are read
 * for it (at most 64 KiB, and one read more for a movie whose header is at
 * its end). */
#define QEL_DATE_TAKEN 1u

/* QelTransferExtras.folderNames: the names of day and month folders. */
#define QEL_FOLDER_NAMES_LOCALE 0u /* the user's locale's short date, its digits only */
#define QEL_FOLDER_NAMES_ISO 1u    /* "2024-07-15", "2024-07" */
#define QEL_FOLDER_NAMES_YEAR 2u   /* "2024\2024-07-15", "2024\2024-07": a folder per year */
/* ISO and year names are the Gregorian calendar's, in ASCII digits, under
 * every locale, and need no date format from it (a locale without one
 * fails only its own names, with QEL_RESULT_NO_DATE_PATTERN). Mirror
 * mode's today folder (addTodayFolder) is named as a day folder is:
 * "2024-07-15", or "2024\2024-07-15" below its year's folder. On Linux
 * the "\" is a "/", as in every path. */

/* QelTransferExtras.sidecars */
#define QEL_SIDECARS_APART 0u /* every file is filed on its own */
/* A sidecar (xmp, thm, wav, lrv, aae) whose stem is a photo's or video's
 * in the same card folder goes with it: into its folder and under its
 * final name, "IMG_0001 (2).XMP" beside "IMG_0001 (2).CR3"; a type filter
 * that takes the photo takes it, and the overwrite modes take or leave out
 * the photo and its sidecars together.
 * - Names are compared as the card compares them, without regard to case:
 *   "IMG_0001.xmp" and "IMG_0001.CR3.xmp" (which keeps the photo's whole
 *   name) go with "IMG_0001.CR3". A sidecar takes its photo's stem and
 *   keeps its own extension's spelling.
 * - Photos and videos are those of the RAW and HEIF extensions of
 *   QEL_TYPE_RAW and QEL_TYPE_HEIF, JPEG (jpg jpeg jpe), other picture (png
 *   tif tiff bmp gif webp) and the video extensions of QEL_TYPE_VIDEO but
 *   lrv, which beside its video is its sidecar. Those
 *   that share a stem (RAW and JPEG of one shot) and their sidecars are one
 *   group: it goes into the date folder of its lead, the first of the
 *   group in that order of kinds, and every name of it takes one number,
 *   the first at which no name of the group goes to another card file or
 *   is held by a different file.
 * - Keep-both leaves out the group where its lead is there already,
 *   whatever has become of its sidecars there (a sidecar edited on the
 *   computer since does not come back as a "(2)"), but for a member whose
 *   name nothing holds there, which comes; skip-not-older leaves it out
 *   where the lead's destination is not older, again but for a member
 *   missing there.
 * - A sidecar of no photo is filed on its own, and a type filter takes it
 *   only by its own extension. */
#define QEL_SIDECARS_WITH_PHOTO 1u

typedef struct QelTransferExtras {
  uint32_t size;        /* sizeof(QelTransferExtras): 16 */
  uint32_t dateSource;  /* QEL_DATE_* */
  uint32_t folderNames; /* QEL_FOLDER_NAMES_* */
  uint32_t sidecars;    /* QEL_SIDECARS_* */
} QelTransferExtras;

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
QEL_STATIC_ASSERT(sizeof(QelTransferExtras) == 16, "QelTransferExtras is 16 bytes");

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

/* The library's factory: a new manager, or null when memory ran out. */
typedef IQelMan*(QEL_CDECL* CreateQelManClassFn)(void);
QEL_API IQelMan* QEL_CDECL CreateQelManClass(void);

/* The version of the library itself, as QEL_VERSION_NUMBER and
 * QEL_VERSION_TEXT give the header's. */
typedef uint32_t(QEL_CDECL* QelVersionFn)(void);
QEL_API uint32_t QEL_CDECL QelVersion(void);
typedef const char*(QEL_CDECL* QelVersionTextFn)(void);
QEL_API const char* QEL_CDECL QelVersionText(void);

/* Sets how `manager`'s later transfers file the card's files; null
 * returns to what TransferOptions alone ask. Returns 0, or
 * QEL_RESULT_INVALID_ARGUMENTS (and changes nothing) for a null manager,
 * a `size` below 16, a value this library does not know, or nonzero bytes
 * past the fields it knows (a later header's request it cannot carry
 * out). */
typedef QelTransferResult(QEL_CDECL* QelSetTransferExtrasFn)(IQelMan* manager,
                                                             const QelTransferExtras* extras);
QEL_API QelTransferResult QEL_CDECL QelSetTransferExtras(IQelMan* manager,
                                                         const QelTransferExtras* extras);

#ifndef _WIN32
/*
 * Linux only. The copy itself is carried out by the library's own copy
 * engine, which stands in for the Windows shell's copy and its windows. A
 * host may install handlers that answer the questions the shell would ask
 * and hear the progress it would show. Without a confirmation handler an
 * existing destination file is never replaced unless the transfer asked
 * for replacement; it is skipped and reported as an aborted operation.
 * An empty file where the card file is not empty is no such file: it is
 * replaced unasked, at every destination, unless a running copy holds it.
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
#define QEL_OUTCOME_ALREADY_THERE 5      /* a backup root holds the same file (size and
                                            last-write time); it was not written again */

/* QelFileOutcome.verified and QelNotice.verified */
#define QEL_NOT_VERIFIED 0u
/* The destination file was read back from the drive, not from the page
 * cache, after it was made durable, and its bytes equal the card file's
 * as the copy read them (their hash is in `hash`). */
#define QEL_VERIFIED 1u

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
  /* Set when copy options (QelSetCopyOptions) ask for verification or
   * backups; zero otherwise. */
  uint32_t destinationIndex; /* 0 the main destination, k the k-th backup root */
  uint32_t verified;         /* QEL_VERIFIED or QEL_NOT_VERIFIED */
  /* XXH3-128 of the card file's bytes as they were copied, in the
   * canonical (big-endian) byte order that checksum tools print; all zero
   * where the file was not read. */
  uint8_t hash[16];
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
#define QEL_NOTICE_ENTRY_UNREADABLE 5  /* `path`: card entry that its folder lists but
                                          that cannot be examined; `error`: Win32 code */

typedef struct QelNotice {
  uint32_t kind;         /* QEL_NOTICE_* */
  uint32_t error;        /* Win32 error code, or 0 */
  const QelChar* path;
  const QelChar* otherPath; /* null where the kind has none */
  /* QEL_NOTICE_NOT_NEWER and QEL_NOTICE_ALREADY_IMPORTED when the copy
   * options ask to compare existing files: QEL_VERIFIED when the card file and its destination, read from
   * the drive, are equal, with their XXH3-128 in `hash` (canonical byte
   * order); else QEL_NOT_VERIFIED, with `error` saying why where a read
   * failed, and `hash` all zero where the card file could not be read. */
  uint32_t verified;
  uint8_t hash[16];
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

/*
 * Verification and backups (Linux only).
 *
 * With `verify`, the engine reads each card file and writes its copies
 * itself, hashing (XXH3-128) the very bytes it writes; once a copy is
 * durable (fdatasync), its pages are dropped from the page cache and it is
 * read back from the drive, hashed and compared. A copy that differs or
 * cannot be read back is removed and the file copied and verified once
 * more; a second failure fails it with QEL_ERROR_COPY_DIFFERS, and it is
 * never reported copied. Each destination's copies are read back in
 * batches (up to 256 files or 256 MiB, synced together), so the fileDone
 * handler hears a pair only once its batch was read back at every
 * destination, in the order of the pairs.
 *
 * With backup roots, each card file is read once and written to the main
 * destination and, under the same path relative to `mainRoot`, below each
 * backup root; every copy is durable and, with `verify`, read back. A
 * backup path that holds the same file already (same size, last-write
 * time within two seconds, the step of FAT; with `compareExisting`, the
 * same bytes too) is not written again (QEL_OUTCOME_ALREADY_THERE); one
 * holding a different file is never replaced (an empty one is, as at the
 * main destination): that file fails for that backup with
 * QEL_ERROR_FILE_EXISTS. A
 * backup root must exist (the folders below it are made as needed): a
 * missing one fails its files with QEL_ERROR_PATH_NOT_FOUND, and so does a
 * backup that cannot be written otherwise; the others go on.
 * The fileDone handler then hears each pair once for every destination,
 * the main destination first, `destinationIndex` telling which; a request
 * destination that does not lie below `mainRoot` fails for the backups
 * with QEL_ERROR_BAD_PATHNAME. In QEL_OVERWRITE_KEEP_BOTH mode a card file
 * imported already is not left out with backup roots: it is planned under
 * the name it was found at, so that a backup added since gets it, and its
 * main destination, kept as it is, ends QEL_OUTCOME_ALREADY_THERE (no
 * QEL_NOTICE_ALREADY_IMPORTED is sent for it).
 *
 * With `compareExisting`, a file left out because its destination is
 * there already (the host answered skip, nobody was there to answer, a
 * backup's same file, or a card file left out as not newer or as already
 * imported, whose notice then carries the answer) has the card file and the destination file
 * read and compared, so that a transfer run again over a card that was
 * imported proves every copy; `verified` and `hash` of its outcome or
 * notice tell what the comparison found.
 */
#define QEL_MOST_BACKUP_ROOTS 8

typedef struct QelCopyOptions {
  uint32_t verify;          /* nonzero: read every copy back and compare */
  uint32_t compareExisting; /* nonzero: compare files left out as already there */
  /* The transfer's destination folder; needed with backup roots. */
  const QelChar* mainRoot;
  const QelChar* const* backupRoots; /* absolute folders */
  size_t backupRootCount;            /* at most QEL_MOST_BACKUP_ROOTS */
} QelCopyOptions;

/* Sets the copy options for every later transfer of the process; null
 * clears them. Call it while no transfer is running. Returns 0, or
 * QEL_RESULT_INVALID_ARGUMENTS (and changes nothing) for more than
 * QEL_MOST_BACKUP_ROOTS backup roots, a root that is null, empty, not
 * absolute or no Linux path, or backup roots without `mainRoot`. */
QEL_API QelTransferResult QelSetCopyOptions(const QelCopyOptions* options);

/*
 * Each destination at its own pace (Linux only). With `verify` or backup
 * roots, each card file is read once and every destination, the main one
 * and each backup, is written by its own writer, at that drive's own
 * speed: a drive waits for the card's bytes, never for another drive. The
 * bytes read and not yet written everywhere are held to a fixed budget
 * (64 MiB for the whole transfer); once a slow drive holds all of it, the
 * reading of the card waits for that drive, so an import takes about the
 * time of its slowest drive, not the sum of them all. A drive that fills
 * or fails fails its own files (with its error, for its
 * `destinationIndex`) and the others go on. Each copy is read back, with
 * `verify`, by its drive's writer too, in that drive's batches.
 *
 * The drive progress handler hears how far each destination is, on the
 * thread that called Transfer and never on another, with each progress
 * call of QelCopyHandlers and every tenth of a second or so while the
 * reading of the card waits for a drive. `drives` holds one record per
 * destination, in the order of `destinationIndex`, valid during the call.
 */
#define QEL_DRIVE_NONE 0xFFFFFFFFu

typedef struct QelDriveProgress {
  uint32_t destinationIndex; /* 0 the main destination, k the k-th backup root */
  /* The destination that the reading of the card waits for now (the same
   * in every record), or QEL_DRIVE_NONE while it waits for none. */
  uint32_t waitingOn;
  uint64_t bytesWritten;  /* card bytes written to this destination so far */
  uint64_t bytesVerified; /* of them, in copies read back and found equal */
  uint64_t filesDone;     /* files whose ending here is known */
  uint64_t heldBackMs;    /* how long the card's reading waited for this destination */
} QelDriveProgress;

typedef void (*QelDriveProgressHandler)(void* context, const QelDriveProgress* drives,
                                        size_t count);

/* Installs the drive progress handler for every later transfer of the
 * process, with the context it is handed; null removes it. Call it while
 * no transfer is running. */
QEL_API void QelSetDriveProgressHandler(QelDriveProgressHandler handler, void* context);
#endif

#ifdef __cplusplus
}
#endif

#endif /* QELMAN_H */
