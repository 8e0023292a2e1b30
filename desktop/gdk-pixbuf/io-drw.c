/* gdk-pixbuf loader module for DRW vector drawings, on libdrw.
 *
 * gdk-pixbuf hands the file over in pieces (load_increment); the pieces are collected and the
 * whole drawing is opened from memory when the stream ends (stop_load). The image is the
 * size the program asks for through the size-prepared callback, or libdrw's default size (see
 * DRW_DEFAULT_BOX in drw.h), with the drawing fitted into it on a white page: RGB without
 * alpha, as the drawing's own raster output is. Sizes are checked against libdrw's limits
 * before any pixel is allocated. */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <gmodule.h>
#include <string.h>

#include <drw/drw.h>

/* A larger stream is refused before it is collected in memory. */
#define DRW_LOADER_MAX_BYTES ((guint64)512 * 1024 * 1024)

/* A drawing that takes longer than this to paint gets no image: a file manager or a file
 * chooser making thumbnails of a folder must not stall on one drawing. The environment
 * variable DRW_PIXBUF_MAX_SECONDS sets another bound (a number of seconds above 0). */
#define DRW_LOADER_MAX_SECONDS 5.0

/* The name libdrw's messages give the drawing, which gdk-pixbuf hands over without one. */
#define DRW_STREAM_NAME "DRW drawing"

typedef struct {
    GdkPixbufModuleSizeFunc size_func;
    GdkPixbufModulePreparedFunc prepared_func;
    GdkPixbufModuleUpdatedFunc updated_func;
    gpointer user_data;
    GByteArray* bytes;
} DrwLoadContext;

static gpointer drw_begin_load(GdkPixbufModuleSizeFunc size_func,
                               GdkPixbufModulePreparedFunc prepared_func,
                               GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data,
                               GError** error) {
    (void)error;
    DrwLoadContext* context = g_new0(DrwLoadContext, 1);
    context->size_func = size_func;
    context->prepared_func = prepared_func;
    context->updated_func = updated_func;
    context->user_data = user_data;
    context->bytes = g_byte_array_new();
    return context;
}

static gboolean drw_load_increment(gpointer data, const guchar* buffer, guint size,
                                   GError** error) {
    DrwLoadContext* context = data;
    if ((guint64)context->bytes->len + size > DRW_LOADER_MAX_BYTES) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "The DRW drawing is larger than %u MiB, which this loader does not read",
                    (unsigned)(DRW_LOADER_MAX_BYTES >> 20));
        return FALSE;
    }
    g_byte_array_append(context->bytes, buffer, size);
    return TRUE;
}

static gint drw_error_code(drw_status status) {
    switch (status) {
    case DRW_ERR_MEMORY:
    case DRW_ERR_TOO_LARGE:
        return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case DRW_ERR_TRUNCATED:
    case DRW_ERR_CONTENT:
    case DRW_ERR_DEPTH:
    case DRW_ERR_NOT_DRW:
        return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    default:
        return GDK_PIXBUF_ERROR_FAILED;
    }
}

static void drw_set_gerror(GError** error, drw_document* document, drw_status status,
                           const char* doing) {
    const char* detail = document != NULL ? drw_error_message(document) : "";
    if (detail == NULL || *detail == '\0') detail = drw_status_string(status);
    /* libdrw's message starts with the name the bytes were opened under. */
    if (g_str_has_prefix(detail, DRW_STREAM_NAME ": ")) detail += strlen(DRW_STREAM_NAME ": ");
    g_set_error(error, GDK_PIXBUF_ERROR, drw_error_code(status), "%s: %s", doing, detail);
}

typedef struct {
    gint64 deadline; /* g_get_monotonic_time() microseconds */
    gboolean expired;
} DrwDeadline;

static double drw_max_seconds(void) {
    const char* text = g_getenv("DRW_PIXBUF_MAX_SECONDS");
    if (text != NULL) {
        char* end = NULL;
        const double seconds = g_ascii_strtod(text, &end);
        if (end != text && *end == '\0' && seconds > 0 && seconds < 1e6) return seconds;
    }
    return DRW_LOADER_MAX_SECONDS;
}

/* libdrw's progress callback, between objects: stops the paint once the time is up. */
static int drw_check_deadline(void* data, size_t done, size_t total) {
    (void)done;
    (void)total;
    DrwDeadline* deadline = data;
    if (g_get_monotonic_time() < deadline->deadline) return 0;
    deadline->expired = TRUE;
    return 1;
}

static void drw_free_pixels(guchar* pixels, gpointer data) {
    (void)data;
    g_free(pixels);
}

/* Opens the collected bytes and paints them into a pixbuf of the size the program settles
 * on; NULL with `error` set on failure, and NULL without an error when the program only
 * wanted the size. */
static GdkPixbuf* drw_render_pixbuf(DrwLoadContext* context, GError** error) {
    drw_document* document = drw_new();
    if (document == NULL) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "Not enough memory to read the DRW drawing");
        return NULL;
    }
    GdkPixbuf* pixbuf = NULL;
    drw_status status =
        drw_load_memory(document, context->bytes->data, context->bytes->len, DRW_STREAM_NAME);
    if (status != DRW_OK) {
        drw_set_gerror(error, document, status, "Cannot read the DRW drawing");
        goto out;
    }
    int32_t width = 0, height = 0;
    status = drw_image_size(document, 0, 0, DRW_SIZE_FIT, &width, &height);
    if (status != DRW_OK) {
        drw_set_gerror(error, document, status, "Cannot size the DRW drawing");
        goto out;
    }
    gint w = width, h = height;
    if (context->size_func != NULL) context->size_func(&w, &h, context->user_data);
    if (w <= 0 || h <= 0) goto out; /* only the size was wanted */

    /* Every row, the last one included, is a whole stride long: the pixels are ours. */
    const gsize stride = ((gsize)w * 3 + 3) & ~(gsize)3;
    status = drw_check_image_size(document, w, h);
    if (status != DRW_OK) {
        drw_set_gerror(error, document, status, "Cannot paint the DRW drawing");
        goto out;
    }
    guchar* pixels = g_try_malloc(stride * (gsize)h);
    if (pixels == NULL) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "Not enough memory for a %d x %d image of the DRW drawing", w, h);
        goto out;
    }
    drw_render_options options;
    drw_render_options_init(&options);
    options.width = w;
    options.height = h;
    options.background = 0xFFFFFF;
    const double seconds = drw_max_seconds();
    DrwDeadline deadline = {g_get_monotonic_time() + (gint64)(seconds * G_USEC_PER_SEC), FALSE};
    options.progress = drw_check_deadline;
    options.progress_data = &deadline;
    status = drw_render(document, &options, DRW_PIXEL_RGB, pixels, stride);
    if (deadline.expired) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                    "Cannot paint the DRW drawing: it takes longer than %g s", seconds);
        g_free(pixels);
        goto out;
    }
    if (status != DRW_OK) {
        drw_set_gerror(error, document, status, "Cannot paint the DRW drawing");
        g_free(pixels);
        goto out;
    }
    pixbuf = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, FALSE, 8, w, h, (int)stride,
                                      drw_free_pixels, NULL);
out:
    drw_free(document);
    return pixbuf;
}

static gboolean drw_stop_load(gpointer data, GError** error) {
    DrwLoadContext* context = data;
    GError* failure = NULL;
    GdkPixbuf* pixbuf = drw_render_pixbuf(context, &failure);
    g_byte_array_unref(context->bytes);
    if (pixbuf != NULL) {
        if (context->prepared_func != NULL)
            context->prepared_func(pixbuf, NULL, context->user_data);
        if (context->updated_func != NULL)
            context->updated_func(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf),
                                  gdk_pixbuf_get_height(pixbuf), context->user_data);
        g_object_unref(pixbuf);
    }
    g_free(context);
    if (failure != NULL) {
        g_propagate_error(error, failure);
        return FALSE;
    }
    return TRUE;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = drw_begin_load;
    module->stop_load = drw_stop_load;
    module->load_increment = drw_load_increment;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    /* The header record, 01 FF 01 or 01 FF 02, that every drawing starts with. */
    static GdkPixbufModulePattern signature[] = {
        {(char*)"\x01\xff\x02", NULL, 100},
        {(char*)"\x01\xff\x01", NULL, 100},
        {NULL, NULL, 0},
    };
    static gchar* mime_types[] = {(gchar*)"image/x-drw", NULL};
    static gchar* extensions[] = {(gchar*)"drw", NULL};

    info->name = (gchar*)"drw";
    info->signature = signature;
    info->description = (gchar*)"DRW vector drawing";
    info->mime_types = mime_types;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_SCALABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = (gchar*)"Other";
}
