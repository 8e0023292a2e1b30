/* libdrw: read, render and convert DRW vector drawings.
 *
 * One opaque handle, drw_document, holds one drawing. Make it with drw_new(), set any limits,
 * load a file or a memory buffer into it, then ask what it holds, render it into a buffer of
 * yours or onto a cairo context, export it (PNG, PDF, SVG, DRW) or save it.
 *
 * Statuses: every call that can fail returns a drw_status; DRW_OK is 0. After a failure,
 * drw_error_message() says in words what failed and on which file, until the next call on the
 * same document. drw_status_string() says a status in words; drw_status_name() gives its
 * name.
 *
 * Buffers: the caller owns every buffer it passes in (render targets, memory input, options)
 * and keeps it only for the length of the call; strings the library returns belong to the
 * document and stay valid until the document is loaded again or freed.
 *
 * Threads: one document is used by one thread at a time. Separate documents may be used from
 * separate threads at once, with no locking by the caller.
 *
 * Compatibility: within version 1 a program built against an older drw.h keeps working with a
 * newer library. Every options struct begins with `size`, which its _init function sets to the
 * struct's size as the caller's header knows it; the library reads only that many bytes and
 * gives every field after them its default, so fields are only ever added at the end. A size
 * larger than the library knows is accepted when the bytes it does not know are all zero (a
 * newer caller asking for nothing new), and refused with DRW_ERR_ARGUMENT otherwise.
 */
#ifndef DRW_DRW_H
#define DRW_DRW_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* DRW_VERSION_MAJOR, _MINOR, _MICRO, DRW_VERSION_STRING and DRW_VERSION_NUMBER (major * 10000
 * + minor * 100 + micro) of the header, made from the build's version. */
#include "drw/drw_version.h"
/* The same as DRW_VERSION_MICRO. */
#define DRW_VERSION_PATCH DRW_VERSION_MICRO
/* Nonzero when the header is of version major.minor.micro or later. */
#define DRW_CHECK_VERSION(major, minor, micro)                                                     \
    (DRW_VERSION_NUMBER >= (major)*10000 + (minor)*100 + (micro))

/* ---- Defaults, one set for every caller ----
 *
 * The image size when no size is given (width and height 0 here, in drwtool, in the Python
 * module and in the image loader): the drawing at its size on paper, a file unit being 0.1 mm,
 * at DRW_DEFAULT_DPI pixels per inch; when that is larger than DRW_DEFAULT_BOX pixels on a
 * side, the drawing's aspect ratio within DRW_DEFAULT_BOX x DRW_DEFAULT_BOX instead. A drawing
 * without area (no objects, or all on one line) gets the aspect-ratio rule within the box.
 * drw_image_size(document, 0, 0, DRW_SIZE_FIT, ...) says what it is for a drawing. */
#define DRW_DEFAULT_DPI 96
#define DRW_DEFAULT_BOX 800
/* The limits a new document starts with (see drw_set_limit). */
#define DRW_DEFAULT_PICTURE_PIXELS (UINT64_C(1) << 28)
#define DRW_DEFAULT_IMAGE_BYTES (UINT64_C(1) << 30)
/* The largest side of an image, in pixels: the most a raster image can have. */
#define DRW_MAX_IMAGE_SIDE 32767

#if defined(DRW_BUILDING_LIBRARY)
#define DRW_API __attribute__((visibility("default")))
#else
#define DRW_API
#endif

typedef enum drw_status {
    DRW_OK = 0,
    DRW_ERR_MEMORY = 1,      /* out of memory */
    DRW_ERR_TRUNCATED = 2,   /* a record was cut short or the file ended early */
    DRW_ERR_CONTENT = 3,     /* invalid or unsupported content */
    DRW_ERR_DEPTH = 4,       /* a picture whose depth is not 24 bits */
    DRW_ERR_OPEN = 5,        /* the input cannot be opened (missing, no permission, a folder) */
    DRW_ERR_IO = 6,          /* reading the input or writing the output failed */
    DRW_ERR_ARGUMENT = 7,    /* an argument out of range, or a call out of order */
    DRW_ERR_TOO_LARGE = 8,   /* an image or picture over a limit (see drw_set_limit) */
    DRW_ERR_CANCELLED = 9,   /* the progress callback asked to stop */
    DRW_ERR_PAINT = 10,      /* painting failed */
    DRW_ERR_FORMAT = 11,     /* an output format the library does not write */
    DRW_ERR_FILTER = 12,     /* the DRW filter library cannot be loaded */
    DRW_ERR_NO_DRAWING = 13, /* nothing loaded yet */
    DRW_ERR_INTERNAL = 14,   /* any other status of the filter or a kernel (its number is in
                                the error message) */
    DRW_ERR_NOT_DRW = 15     /* not a DRW drawing: the input does not begin with the format's
                                header record (an empty file, text, another format) */
} drw_status;

/* "1.0.0": the version of the library that is running. */
DRW_API const char* drw_version(void);
/* The running library's version as DRW_VERSION_NUMBER gives the header's: 10000 for 1.0.0. */
DRW_API uint32_t drw_version_number(void);
/* A status in words ("invalid or unsupported content"); never NULL. */
DRW_API const char* drw_status_string(drw_status status);
/* A status's name, its enumerator without the DRW_ or DRW_ERR_ prefix ("OK", "TRUNCATED",
 * "NOT_DRW"), for logs and machine-read reports; "UNKNOWN" for a value that is no status.
 * Never NULL. */
DRW_API const char* drw_status_name(drw_status status);

typedef struct drw_document drw_document;

/* A new, empty document; NULL when out of memory. */
DRW_API drw_document* drw_new(void);
/* Frees the document and everything it holds; NULL is ignored. */
DRW_API void drw_free(drw_document* document);

/* What went wrong in the last failing call on the document, with the file's name; "" when
 * the last call succeeded. */
DRW_API const char* drw_error_message(const drw_document* document);

/* Every limit is checked before anything it bounds is allocated. A call refused by one fails
 * with DRW_ERR_TOO_LARGE, a message naming the limit and its value, and drw_exceeded_limit()
 * saying which one it was. */
typedef enum drw_limit {
    /* Largest picture inside a drawing, in pixels (DRW_DEFAULT_PICTURE_PIXELS); a larger one
     * fails the load before any of it is allocated. */
    DRW_LIMIT_PICTURE_PIXELS = 0,
    /* Largest pixel buffer an image may need, in bytes, at 4 bytes a pixel
     * (DRW_DEFAULT_IMAGE_BYTES). */
    DRW_LIMIT_IMAGE_BYTES = 1,
    /* Largest side of an image, in pixels: DRW_MAX_IMAGE_SIDE, and may be set lower only. */
    DRW_LIMIT_IMAGE_SIDE = 2
} drw_limit;
/* DRW_ERR_ARGUMENT for an unknown limit or a value it cannot take. */
DRW_API drw_status drw_set_limit(drw_document* document, drw_limit limit, uint64_t value);
/* The limit's value; 0 for an unknown limit or a NULL document. */
DRW_API uint64_t drw_get_limit(const drw_document* document, drw_limit limit);
/* The drw_limit that the last failing call on the document went over, or -1 when it failed
 * for another reason or succeeded. */
DRW_API int drw_exceeded_limit(const drw_document* document);
/* Whether an image of width x height pixels is within the document's limits, before anything
 * is allocated for it: DRW_OK; DRW_ERR_ARGUMENT for a side of 0 or less; DRW_ERR_TOO_LARGE
 * for a side over DRW_LIMIT_IMAGE_SIDE or width * height * 4 bytes over
 * DRW_LIMIT_IMAGE_BYTES. Needs no drawing; every render and export makes the same check. */
DRW_API drw_status drw_check_image_size(drw_document* document, int64_t width, int64_t height);

/* Uses the filter library at `path` instead of the one installed with libdrw. */
DRW_API drw_status drw_set_filter_path(drw_document* document, const char* path);

/* Loads a drawing, replacing what the document held. `name` of drw_load_memory is used in
 * messages only and may be NULL; the bytes reach the filter as an anonymous memory file
 * (nothing is written to a disk), or where the system has none as a private temporary file
 * removed as soon as it is open. Input that does not begin with the format's header record
 * fails with DRW_ERR_NOT_DRW and "not a DRW drawing" in the message. */
DRW_API drw_status drw_load_file(drw_document* document, const char* path);
DRW_API drw_status drw_load_memory(drw_document* document, const void* data, size_t size,
                                   const char* name);

/* ---- What the drawing holds ---- */

typedef struct drw_rect {
    double x0, y0, x1, y1; /* drawing units, y growing upwards; x0 <= x1, y0 <= y1 */
} drw_rect;

typedef struct drw_layer_info {
    const char* name;    /* UTF-8, "" when the layer has none; owned by the document */
    int visible;         /* nonzero when render paints it */
    size_t object_count; /* objects directly in the layer */
} drw_layer_info;

/* Object kinds are the vector model's numbers (1 to DRW_KIND_COUNT - 1). */
#define DRW_KIND_COUNT 32

DRW_API size_t drw_layer_count(const drw_document* document);
DRW_API drw_status drw_get_layer(const drw_document* document, size_t index, drw_layer_info* info);
/* counts[kind] = objects of that kind in layer `layer`, or in every layer when layer is
 * DRW_ALL_LAYERS. */
#define DRW_ALL_LAYERS ((size_t)-1)
DRW_API drw_status drw_count_objects(const drw_document* document, size_t layer,
                                     size_t counts[DRW_KIND_COUNT]);
/* "line", "polydraw path", ...; NULL for a number the model does not define. */
DRW_API const char* drw_kind_name(uint32_t kind);
/* The bounds of everything in the drawing. */
DRW_API drw_status drw_get_extents(const drw_document* document, drw_rect* extents);

typedef enum drw_size_mode {
    DRW_SIZE_FIT = 0,  /* the drawing's aspect ratio within width x height */
    DRW_SIZE_EXACT = 1 /* width x height as given */
} drw_size_mode;
/* The image size for a request of width x height: with DRW_SIZE_FIT the drawing's aspect
 * ratio within it by the rule of the filter's info call, with DRW_SIZE_EXACT the size as
 * given. Width and height both 0 or less ask for the default size (see DRW_DEFAULT_BOX); one
 * of them alone leaves that side unbounded with DRW_SIZE_FIT (up to DRW_MAX_IMAGE_SIDE) and
 * takes the default size's side with DRW_SIZE_EXACT. */
DRW_API drw_status drw_image_size(const drw_document* document, int32_t width, int32_t height,
                                  drw_size_mode mode, int32_t* out_width, int32_t* out_height);

/* ---- Reading objects ----
 *
 * drw_walk_objects hands each object of a layer, or of every layer in order, to a callback as
 * a drw_object: its kind, bounds, pen, brush, points, text and picture. The struct and every
 * string and array it points to belong to the document and stay valid until the callback
 * returns: copy what you keep. Fields are only ever added at the end; `size` says how much of
 * the struct the running library fills, for a program built against a newer header. */

/* Object kinds (drw_kind_name names them). */
enum {
    DRW_KIND_POINT = 1,
    DRW_KIND_LINE = 2,
    DRW_KIND_RECTANGLE = 3,
    DRW_KIND_POLYLINE = 4,
    DRW_KIND_CURVE = 5, /* a cubic Bezier spline through its points */
    DRW_KIND_POLYGON = 6,
    DRW_KIND_ELLIPSE = 7,
    DRW_KIND_CIRCLE = 8,
    DRW_KIND_ARC = 9,
    DRW_KIND_PIE = 11,
    DRW_KIND_CHORD = 12,
    DRW_KIND_POLYDRAW = 13, /* a path: each point has a type (DRW_POINT_*) */
    DRW_KIND_TEXT = 14,
    DRW_KIND_PICTURE = 15,
    DRW_KIND_QUADRATIC_CURVE = 18,
    DRW_KIND_SPLINE = 19
};

/* Pen styles, brush styles and hatches. */
enum {
    DRW_PEN_SOLID = 0,
    DRW_PEN_DASH = 1,
    DRW_PEN_DOT = 2,
    DRW_PEN_DASH_DOT = 3,
    DRW_PEN_DASH_DOT_DOT = 4,
    DRW_PEN_NONE = 5
};
enum { DRW_BRUSH_SOLID = 0, DRW_BRUSH_NONE = 1, DRW_BRUSH_HATCHED = 2 };
enum {
    DRW_HATCH_HORIZONTAL = 0,
    DRW_HATCH_VERTICAL = 1,
    DRW_HATCH_FORWARD_DIAGONAL = 2,  /* lines rising from left to right */
    DRW_HATCH_BACKWARD_DIAGONAL = 3, /* lines falling from left to right */
    DRW_HATCH_CROSS = 4,
    DRW_HATCH_DIAGONAL_CROSS = 5
};

/* Point types of a path. A point is the start of a figure (MOVE), the end of a straight
 * segment (LINE), or one of three points of a cubic Bezier segment (BEZIER: two control
 * points, then the end). DRW_POINT_CLOSE may be added to a point to close its figure there. A
 * last group of BEZIER points short of three makes no segment. */
enum { DRW_POINT_CLOSE = 1, DRW_POINT_LINE = 2, DRW_POINT_BEZIER = 4, DRW_POINT_MOVE = 6 };

/* Text alignment: bits 0-1 where the anchor is along the text (LEFT, RIGHT or CENTER end),
 * bits 2-3 across it (neither: its top; BASELINE; BOTTOM). */
enum {
    DRW_ALIGN_LEFT = 0,
    DRW_ALIGN_RIGHT = 1,
    DRW_ALIGN_CENTER = 2,
    DRW_ALIGN_BASELINE = 4,
    DRW_ALIGN_BOTTOM = 8
};

typedef struct drw_point {
    double x, y; /* drawing units, y growing upwards */
} drw_point;

typedef struct drw_pen {
    uint32_t style; /* DRW_PEN_* (or another number the drawing holds) */
    double width;   /* drawing units; 0: the thinnest line */
    uint32_t color; /* 0xRRGGBB */
} drw_pen;

typedef struct drw_brush {
    uint32_t style; /* DRW_BRUSH_* */
    uint32_t color; /* 0xRRGGBB */
    uint32_t hatch; /* DRW_HATCH_* when hatched */
} drw_brush;

typedef struct drw_object {
    size_t size;   /* sizeof(drw_object) of the running library */
    size_t layer;  /* the layer's index */
    size_t index;  /* the object's index in its layer */
    uint32_t kind; /* DRW_KIND_* */
    drw_rect bounds;
    int has_pen;   /* nonzero when `pen` applies (every kind but pictures) */
    drw_pen pen;   /* a text's colour is its pen's */
    int has_brush; /* nonzero when `brush` applies (closed shapes) */
    drw_brush brush;
    /* The points that place it: the position of a point, the ends of a line, two corners of a
     * rectangle or picture, the points of lists and paths, the centre of the ellipse family,
     * a text's anchor. */
    const drw_point* points;
    size_t point_count;
    const uint8_t* point_types; /* paths: one DRW_POINT_* a point; else NULL */
    int closed;                 /* quadratic curves and splines closed back to their start */
    /* The ellipse family: radii (a circle's twice), angles in degrees counter-clockwise from
     * the x axis; the sweep may be negative. */
    double radius_x, radius_y;
    double start_angle, sweep_angle;
    /* Texts: UTF-8; height in drawing units; rotation in degrees counter-clockwise. */
    const char* text;
    double text_height;
    double text_rotation;
    uint32_t text_alignment; /* DRW_ALIGN_* */
    const char* text_face;   /* the font's face name, UTF-8; "" for none */
    int32_t text_weight;     /* 100 to 900, 400 regular, 700 bold; 0 for the default */
    int text_italic;
    /* Pictures: width x height pixels, bytes R, G, B, top row first, rows of `picture_stride`
     * bytes; NULL pixels when the picture holds none. */
    int32_t picture_width;
    int32_t picture_height;
    const uint8_t* picture_pixels;
    size_t picture_stride;
} drw_object;

/* Called with each object; a nonzero result stops the walk, which then fails with
 * DRW_ERR_CANCELLED. */
typedef int (*drw_object_fn)(void* user_data, const drw_object* object);
/* Walks the objects of layer `layer`, or of every layer when it is DRW_ALL_LAYERS, in the
 * drawing's order. */
DRW_API drw_status drw_walk_objects(drw_document* document, size_t layer, drw_object_fn callback,
                                    void* user_data);

/* ---- Rendering ---- */

typedef enum drw_pixel_format {
    DRW_PIXEL_RGBA_PREMULTIPLIED = 0, /* bytes R, G, B, A; colour multiplied by alpha */
    DRW_PIXEL_RGBA = 1,               /* bytes R, G, B, A; straight alpha */
    DRW_PIXEL_RGB = 2                 /* bytes R, G, B */
} drw_pixel_format;

/* Called between objects while painting: `done` of `total` objects painted. A nonzero
 * result stops the work, which then fails with DRW_ERR_CANCELLED. */
typedef int (*drw_progress_fn)(void* user_data, size_t done, size_t total);

typedef struct drw_render_options {
    size_t size;   /* sizeof(drw_render_options): set by drw_render_options_init */
    int32_t width; /* pixels; 0 with height 0: the default size (drw_render, which
                      writes into the caller's buffer, needs both given) */
    int32_t height;
    uint32_t background;       /* 0xRRGGBB; white by default */
    int transparent;           /* nonzero: no background at all */
    const char* const* layers; /* NULL: the layers render shows; otherwise a NULL-terminated
                                  list of layer names (UTF-8) to paint, visible or not */
    drw_progress_fn progress;  /* optional */
    void* progress_data;
    int32_t threads; /* a large image is painted in bands on this many threads, with the
                        pixels one thread paints; 0 (the default): one for each processor */
} drw_render_options;

/* Fills the first `size` bytes of `options` with the defaults (the default image size, white,
 * every visible layer, no callback) and sets options->size to `size`: the struct's size as the
 * caller was built with it, which is what drw_render_options_init() passes. */
DRW_API void drw_render_options_init_size(drw_render_options* options, size_t size);
/* The same for a struct of the running library's own size: for bindings that lay the struct
 * out from this library's header at run time. C and C++ callers get the macro below, which
 * passes the size their own header gives, so that a newer library never writes past an older
 * caller's struct. */
DRW_API void drw_render_options_init(drw_render_options* options);
#define drw_render_options_init(options) \
    drw_render_options_init_size((options), sizeof *(options))

/* Paints the drawing, fitted to options->width x options->height (both > 0, checked with
 * drw_check_image_size before anything is allocated), into `pixels`: rows of `stride` bytes,
 * top row first. */
DRW_API drw_status drw_render(drw_document* document, const drw_render_options* options,
                              drw_pixel_format format, uint8_t* pixels, size_t stride);

/* Paints the drawing onto a cairo context, fitted to options->width x options->height in the
 * context's user space; the context's state is restored afterwards. */
struct _cairo;
DRW_API drw_status drw_render_cairo(drw_document* document, struct _cairo* context,
                                    const drw_render_options* options);

/* ---- Export ---- */

typedef enum drw_format {
    DRW_FORMAT_AUTO = 0, /* from the file name's extension */
    DRW_FORMAT_PNG = 1,
    DRW_FORMAT_PDF = 2,
    DRW_FORMAT_SVG = 3,
    DRW_FORMAT_DRW = 4,
    DRW_FORMAT_DXF = 5 /* ASCII DXF for CAD programs (see README) */
} drw_format;

/* "png", "pdf", "svg", "drw" or "dxf", or a file name ending in one of them (any case); else
 * DRW_FORMAT_AUTO. */
DRW_API drw_format drw_format_from_name(const char* name);

/* Receives output bytes; returns 0 when all were written, nonzero to fail the export with
 * DRW_ERR_IO. */
typedef int (*drw_write_fn)(void* user_data, const void* data, size_t size);
/* Receives one line of warning (no newline), for example what a DRW save approximates. */
typedef void (*drw_message_fn)(void* user_data, const char* message);

/* How a PNG is compressed: the same pixels either way. */
typedef enum drw_png_compression {
    DRW_PNG_FAST = 0,    /* one fixed filter, deflate's fastest level */
    DRW_PNG_SMALLEST = 1 /* every filter tried on each row, deflate's strongest level: a file
                            up to a third smaller, several times slower */
} drw_png_compression;

typedef struct drw_export_options {
    size_t size;   /* sizeof(drw_export_options): set by drw_export_options_init */
    int32_t width; /* pixels of the image or page; both 0: the default size */
    int32_t height;
    uint32_t background;       /* 0xRRGGBB; white by default */
    int transparent;           /* nonzero: no background at all */
    const char* const* layers; /* as in drw_render_options */
    drw_progress_fn progress;  /* optional */
    void* progress_data;
    double dpi;             /* PNG: pixel density recorded in the file; PDF: pixels per
                               inch of the page; 0: DRW_DEFAULT_DPI */
    double scale;           /* PDF: file units per inch on paper; 0: the page is the
                               image size in points */
    const char* title;      /* SVG and PDF document title; NULL: none */
    int text_as_paths;      /* SVG: glyph outlines painted by cairo instead of <text> */
    drw_message_fn warning; /* optional: what DRW and DXF cannot carry */
    void* warning_data;
    int32_t threads;                     /* PNG: as in drw_render_options; SVG: 1 keeps the
                                            whole export on the caller's thread; SVG, PDF
                                            and DXF: also the threads that find the view */
    drw_png_compression png_compression; /* PNG: DRW_PNG_FAST (the default) or
                                            DRW_PNG_SMALLEST */
} drw_export_options;

/* Fills the first `size` bytes of `options` with the defaults (the default image size, white,
 * every visible layer, DRW_DEFAULT_DPI, no title of the caller's, no callbacks) and sets
 * options->size to `size`, as drw_render_options_init_size() does. */
DRW_API void drw_export_options_init_size(drw_export_options* options, size_t size);
/* For a struct of the running library's own size; C and C++ callers get the macro. */
DRW_API void drw_export_options_init(drw_export_options* options);
#define drw_export_options_init(options) \
    drw_export_options_init_size((options), sizeof *(options))

/* Writes the drawing in `format` to the write callback. */
DRW_API drw_status drw_export(drw_document* document, drw_format format,
                              const drw_export_options* options, drw_write_fn write,
                              void* user_data);
/* Writes the drawing to the file `path` (DRW_FORMAT_AUTO: the format its extension names) by
 * the rules of drw_output_open: an existing file is replaced only once the whole result is
 * written, and after a failure it is as it was, with nothing left beside it. The file the
 * drawing was loaded from is refused (DRW_ERR_ARGUMENT) before anything is written. */
DRW_API drw_status drw_export_file(drw_document* document, const char* path, drw_format format,
                                   const drw_export_options* options);
/* drw_export_file in DRW format with the default options. */
DRW_API drw_status drw_save(drw_document* document, const char* path);

/* ---- Safe output ----
 *
 * A drw_output puts a result in place without ever costing the user a file:
 * - a regular file, or a name that does not exist yet, is written to a temporary file in the
 *   same folder, flushed to the disk and renamed over it; a replaced file keeps its mode
 *   (set-user-ID, set-group-ID and sticky bits included where its owner can be kept);
 * - symbolic links are followed: the file a link leads to is replaced, the link stays;
 * - a file with several hard links is written over in place once the whole result is in the
 *   temporary file, so that every name of it sees the new content;
 * - a device, FIFO or socket is written directly, never removed, replaced or truncated;
 * - on any failure, or when the output is freed uncommitted, an existing destination is as it
 *   was and no file is left behind.
 * drw_export_file and drw_save use it; programs write their own results through it (its
 * drw_output_write is a drw_write_fn for drw_export and drw_dump). */
typedef struct drw_output drw_output;

/* Flags of drw_output_open. */
enum {
    /* Not flushed to the disk before it is put in place: as safe against a failing program,
     * not against a failing system, until the caller syncs (drw_sync_folder). */
    DRW_OUTPUT_NO_SYNC = 1
};

/* A new output; NULL when out of memory. */
DRW_API drw_output* drw_output_new(void);
/* Frees the output, discarding what was written unless it was committed; NULL is ignored. */
DRW_API void drw_output_free(drw_output* output);
/* Prepares to write `path`: the temporary file is made, or a direct destination opened.
 * DRW_ERR_IO with the reason in drw_output_error when nothing can be written there. */
DRW_API drw_status drw_output_open(drw_output* output, const char* path, uint32_t flags);
/* Writes to `descriptor` (standard output, a pipe) directly; it stays the caller's. */
DRW_API drw_status drw_output_open_descriptor(drw_output* output, int descriptor);
/* Appends bytes: 0 when they were taken, nonzero after a failure (a drw_write_fn; `output` is
 * the drw_output). */
DRW_API int drw_output_write(void* output, const void* data, size_t size);
/* Flushes everything and puts the result in place; after a failure the destination is as it
 * was. */
DRW_API drw_status drw_output_commit(drw_output* output);
/* What went wrong: the reason of a failed write ("No space left on device"), or what failed
 * to open or commit ("cannot create a file in out: Permission denied"); "" when nothing did. */
DRW_API const char* drw_output_error(const drw_output* output);
/* Nonzero when the two names lead to one file (links followed); 0 when either does not
 * exist. */
DRW_API int drw_same_file(const char* a, const char* b);
/* Makes the results committed into `folder` with DRW_OUTPUT_NO_SYNC durable at once: syncs
 * the file system that holds the folder, then the folder's own entries. */
DRW_API drw_status drw_sync_folder(const char* folder);

/* Many results made durable together (a batch): instead of a sync of each file and its
 * folder, each result is committed into a group, where it waits whole in its temporary file,
 * and drw_output_group_sync makes every waiting result durable by one sync of each file system
 * (syncfs; an fsync of each file where the system has none), then renames each into place and
 * syncs each folder once. The guarantee is drw_output_commit's: an existing file is replaced
 * only by a whole result that is on the disk, and after any failure it is as it was. A
 * signal handler's drw_output_remove_temporaries leaves the waiting results, so that a
 * stopped program can still sync them; one that ends the process at once calls
 * drw_output_remove_waiting first. Every function of a group is thread-safe. */
typedef struct drw_output_group drw_output_group;
/* A new group; NULL when out of memory. */
DRW_API drw_output_group* drw_output_group_new(void);
/* Frees the group; results still waiting are removed, their destinations as they were. */
DRW_API void drw_output_group_free(drw_output_group* group);
/* In place of drw_output_commit: flushes the result and leaves it waiting in `group` (a
 * destination that is not replaced by a rename is committed at once, and reported by the next
 * sync like the others). The output is spent either way: only drw_output_error and
 * drw_output_free remain. DRW_ERR_IO with the reason in drw_output_error when it failed. */
DRW_API drw_status drw_output_commit_to_group(drw_output* output, drw_output_group* group);
/* Called by drw_output_group_sync once for each result: its name as given to
 * drw_output_open, DRW_OK when it is in place, else DRW_ERR_IO and the reason. */
typedef void (*drw_output_done_fn)(void* user_data, const char* path, drw_status status,
                                   const char* error);
/* Puts every result waiting in the group in place, as above, and reports each to `done` (may
 * be NULL). DRW_OK when every one was put in place. */
DRW_API drw_status drw_output_group_sync(drw_output_group* group, drw_output_done_fn done,
                                         void* user_data);
/* For a program's signal handler; async-signal-safe. Removes every temporary file of an
 * output not yet committed, in every thread. Returns nonzero while a hard-linked file is being
 * written over in place: the handler should then call drw_output_defer_signal(signal) and
 * return, and the signal is raised with its default action once that file is whole. */
DRW_API int drw_output_remove_temporaries(void);
/* Async-signal-safe too: removes the results waiting in groups (drw_output_commit_to_group),
 * for a handler about to end the process at once. */
DRW_API void drw_output_remove_waiting(void);
DRW_API void drw_output_defer_signal(int signal_number);

/* ---- Description ---- */

typedef enum drw_dump_format {
    DRW_DUMP_TEXT = 0, /* indented text for people */
    DRW_DUMP_JSON = 1  /* one JSON object: {"layers": [{..., "objects": [{...}]}]} */
} drw_dump_format;
/* Every layer and every object with all its fields, written to the callback as it is
 * walked. */
DRW_API drw_status drw_dump(drw_document* document, drw_dump_format format, drw_write_fn write,
                            void* user_data);

#ifdef __cplusplus
}
#endif

#endif /* DRW_DRW_H */
