/* The host interface of the Quavex plug-in module "quavex.dec".
 *
 * A host loads the module (LoadLibrary on Windows, dlopen elsewhere), looks
 * up the nine entry points below by their undecorated names and calls each
 * with a pointer to a record that the host owns. Every entry point returns a
 * 32-bit status: QUAVEX_STATUS_OK, QUAVEX_STATUS_CANNOT_OPEN or
 * QUAVEX_STATUS_END_OF_STREAM.
 *
 * The records are plain C structs, naturally aligned and not packed. The
 * interface was laid out for 32-bit Windows, where pointers and the window
 * handle are 4 bytes wide; on a 64-bit build they are 8 bytes wide, which
 * moves the fields behind them. The end of this header checks every offset
 * at compile time for the width being built (both widths are built and
 * tested).
 *
 * The plug-in writes only the fields named for each entry point and leaves
 * every other byte of a record as the host set it: hosts may rely on that.
 *
 * Threads: the plug-in takes no locks. The host serialises its calls: no two
 * calls that decode audio (decRead, inCheckFile) may overlap, even on
 * different handles, and calls on one handle never overlap.
 */
#ifndef QUAVEX_PLUGIN_H
#define QUAVEX_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version the plug-in names itself by: the first line of its About box. */
#define QUAVEX_PLUGIN_VERSION "QVX v1.7.8d"

/* Status codes. */
#define QUAVEX_STATUS_OK 0              /* success (all nine entry points) */
#define QUAVEX_STATUS_CANNOT_OPEN 9     /* not openable or not a decodable stream (decOpen, inCheckFile) */
#define QUAVEX_STATUS_END_OF_STREAM 100 /* no more audio (decRead) */

/* Request flags of FileCheckRecord.flags; other bits are ignored. */
#define QUAVEX_CHECK_FILE_TYPE 0x1u   /* fileType = 3 */
#define QUAVEX_CHECK_TYPE_NAME 0x4u   /* typeName = "QVX File" */
#define QUAVEX_CHECK_INFO_TEXT 0x8u   /* infoText and zeroWord = 0 */
#define QUAVEX_CHECK_TAG_TEXT 0x40u   /* tagText = "TFLT=QVX" */
#define QUAVEX_CHECK_DURATION 0x80u   /* durationMs */
#define QUAVEX_CHECK_SHORT_INFO 0x100u /* shortInfo */

/* comPluginInfo: the plug-in's description. */
typedef struct PluginInfoRecord {
    char description[256]; /* out: "QVX decoder" (only the text and its zero are written) */
    int32_t zeroWord;      /* out: set to 0 */
} PluginInfoRecord;

/* comConfig: shows the About box (on Windows; elsewhere nothing). */
typedef struct ConfigRecord {
    void* ownerWindow; /* in: owner window (HWND) of the About box, may be null */
} ConfigRecord;

/* comErrorString: the plug-in has no error texts. */
typedef struct ErrorStringRecord {
    int32_t unused;    /* neither read nor written */
    char errorText[1]; /* out: the host's text buffer; only its first byte is written, with 0 */
} ErrorStringRecord;

/* inPluginInfo: the handled file extensions. */
typedef struct ExtensionListRecord {
    char extensions[4096]; /* out: ".qvx,.qvp" (only the text and its zero are written) */
    char zeroByte;         /* out: set to 0 */
} ExtensionListRecord;

/* inCheckFile: checks a file and writes the descriptions that flags request. */
typedef struct FileCheckRecord {
    const char* path;     /* in: zero-terminated 8-bit path */
    uint32_t flags;       /* in: QUAVEX_CHECK_* bits */
    int32_t fileType;     /* out (0x1): 3 */
    char typeName[256];   /* out (0x4): "QVX File" */
    char infoText[8192];  /* out (0x8): the byte 0x01, then the multi-line information text */
    char tagText[256];    /* out (0x40): "TFLT=QVX" */
    char shortInfo[256];  /* out (0x100): the one-line summary */
    int32_t zeroWord;     /* out (0x8): 0 */
    int32_t durationMs;   /* out (0x80): length in milliseconds */
} FileCheckRecord;

/* decOpen: opens a stream. durationMs and handle are written on success only. */
typedef struct OpenRecord {
    const char* path;   /* in: zero-terminated 8-bit path */
    int32_t durationMs; /* out: frameCount x 1152 / 44.1, truncated; at most 2147483647 */
    void* handle;       /* out: the stream, opaque; pass it to decRead, decSeek, decClose */
} OpenRecord;

/* decRead: decodes the next frame into buffer. */
typedef struct ReadRecord {
    void* handle;          /* in: a handle from decOpen */
    void* buffer;          /* in: at least 4608 bytes; receives interleaved 16-bit stereo PCM */
    int32_t unused;        /* neither read nor written */
    int32_t sampleCount;   /* out: stereo pairs delivered: 1152, 671 (first frame) or 0 */
    int32_t sampleRate;    /* out when sampleCount is not 0: 44100 */
    int32_t bitsPerSample; /* out when sampleCount is not 0: 16 */
    int32_t channels;      /* out when sampleCount is not 0: 2 */
} ReadRecord;

/* decSeek: repositions the stream; always succeeds. */
typedef struct SeekRecord {
    void* handle;       /* in: a handle from decOpen */
    int32_t positionMs; /* in: negative seeks to the start, past the end to the end */
} SeekRecord;

/* decClose: closes the stream and frees it; a handle of 0 does nothing. */
typedef struct CloseRecord {
    void* handle; /* in: a handle from decOpen, or 0; not cleared */
} CloseRecord;

/* The entry points: the platform's default C calling convention, each taking
 * a pointer to its record. A host normally looks them up by name; the
 * declarations serve programs that link the plug-in code directly. */
typedef int32_t (*QuavexEntryPoint)(void* record);

/* While the module itself is built, QUAVEX_PLUGIN_BUILDING is defined and the
 * entry points are exported under their plain names; on 32-bit x86 they also
 * realign the stack on entry, since 32-bit Windows promises only 4 bytes of
 * alignment to a callee and the decoder's SSE2 code keeps 16-byte aligned
 * values on the stack. */
#if defined(QUAVEX_PLUGIN_BUILDING)
#if defined(_WIN32)
#define QUAVEX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QUAVEX_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
#if defined(__i386__)
#define QUAVEX_PLUGIN_API QUAVEX_PLUGIN_EXPORT __attribute__((force_align_arg_pointer))
#else
#define QUAVEX_PLUGIN_API QUAVEX_PLUGIN_EXPORT
#endif
#else
#define QUAVEX_PLUGIN_API
#endif

QUAVEX_PLUGIN_API int32_t comPluginInfo(void* record);  /* PluginInfoRecord */
QUAVEX_PLUGIN_API int32_t comConfig(void* record);      /* ConfigRecord */
QUAVEX_PLUGIN_API int32_t comErrorString(void* record); /* ErrorStringRecord */
QUAVEX_PLUGIN_API int32_t inPluginInfo(void* record);   /* ExtensionListRecord */
QUAVEX_PLUGIN_API int32_t inCheckFile(void* record);    /* FileCheckRecord */
QUAVEX_PLUGIN_API int32_t decOpen(void* record);        /* OpenRecord */
QUAVEX_PLUGIN_API int32_t decRead(void* record);        /* ReadRecord */
QUAVEX_PLUGIN_API int32_t decSeek(void* record);        /* SeekRecord */
QUAVEX_PLUGIN_API int32_t decClose(void* record);       /* CloseRecord */

#ifdef __cplusplus
}
#endif

/* Compile-time checks of every offset, for the pointer width being built. */
#if defined(__cplusplus)
#define QUAVEX_PLUGIN_ASSERT(condition) static_assert(condition, #condition)
#else
#define QUAVEX_PLUGIN_ASSERT(condition) _Static_assert(condition, #condition)
#endif

#define QUAVEX_PLUGIN_OFFSET(record, field, offset32, offset64) \
    QUAVEX_PLUGIN_ASSERT(offsetof(record, field) == (sizeof(void*) == 4 ? (offset32) : (offset64)))

QUAVEX_PLUGIN_ASSERT(sizeof(void*) == 4 || sizeof(void*) == 8);
QUAVEX_PLUGIN_ASSERT(sizeof(int32_t) == 4);

QUAVEX_PLUGIN_OFFSET(PluginInfoRecord, description, 0, 0);
QUAVEX_PLUGIN_OFFSET(PluginInfoRecord, zeroWord, 256, 256);

QUAVEX_PLUGIN_OFFSET(ConfigRecord, ownerWindow, 0, 0);

QUAVEX_PLUGIN_OFFSET(ErrorStringRecord, unused, 0, 0);
QUAVEX_PLUGIN_OFFSET(ErrorStringRecord, errorText, 4, 4);

QUAVEX_PLUGIN_OFFSET(ExtensionListRecord, extensions, 0, 0);
QUAVEX_PLUGIN_OFFSET(ExtensionListRecord, zeroByte, 4096, 4096);

QUAVEX_PLUGIN_OFFSET(FileCheckRecord, path, 0, 0);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, flags, 4, 8);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, fileType, 8, 12);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, typeName, 12, 16);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, infoText, 268, 272);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, tagText, 8460, 8464);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, shortInfo, 8716, 8720);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, zeroWord, 8972, 8976);
QUAVEX_PLUGIN_OFFSET(FileCheckRecord, durationMs, 8976, 8980);

QUAVEX_PLUGIN_OFFSET(OpenRecord, path, 0, 0);
QUAVEX_PLUGIN_OFFSET(OpenRecord, durationMs, 4, 8);
QUAVEX_PLUGIN_OFFSET(OpenRecord, handle, 8, 16);

QUAVEX_PLUGIN_OFFSET(ReadRecord, handle, 0, 0);
QUAVEX_PLUGIN_OFFSET(ReadRecord, buffer, 4, 8);
QUAVEX_PLUGIN_OFFSET(ReadRecord, unused, 8, 16);
QUAVEX_PLUGIN_OFFSET(ReadRecord, sampleCount, 12, 20);
QUAVEX_PLUGIN_OFFSET(ReadRecord, sampleRate, 16, 24);
QUAVEX_PLUGIN_OFFSET(ReadRecord, bitsPerSample, 20, 28);
QUAVEX_PLUGIN_OFFSET(ReadRecord, channels, 24, 32);

QUAVEX_PLUGIN_OFFSET(SeekRecord, handle, 0, 0);
QUAVEX_PLUGIN_OFFSET(SeekRecord, positionMs, 4, 8);

QUAVEX_PLUGIN_OFFSET(CloseRecord, handle, 0, 0);

#undef QUAVEX_PLUGIN_OFFSET
#undef QUAVEX_PLUGIN_ASSERT

#endif /* QUAVEX_PLUGIN_H */
