/* A program of a library user: opens a drawing given on the command line and renders it. */
#include <stdio.h>
#include <stdlib.h>

#include <drw/drw.h>

/* Exits with 2 when the argument count is wrong, with 1 when loading or rendering fails or the
   image comes out entirely white, and with 0 once at least one pixel differs from white. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: render_example FILE\n");
        return 2;
    }
    drw_document* document = drw_new();
    if (document == NULL) return 1;
    drw_status status = drw_load_file(document, argv[1]);
    drw_render_options options;
    drw_render_options_init(&options);
    options.width = 64;
    options.height = 48;
    unsigned char* pixels = malloc(64 * 48 * 4);
    if (status == DRW_OK && pixels != NULL)
        status = drw_render(document, &options, DRW_PIXEL_RGBA, pixels, 64 * 4);
    if (status != DRW_OK) {
        fprintf(stderr, "render_example: %s (%s)\n", drw_error_message(document),
                drw_status_string(status));
        free(pixels);
        drw_free(document);
        return 1;
    }
    size_t painted = 0;
    /* A pixel counts as painted when its red, green or blue differs from 255, the default
       background being white; the fourth byte, alpha, is not looked at. */
    for (size_t i = 0; i < 64 * 48; ++i)
        painted += pixels[4 * i] != 255 || pixels[4 * i + 1] != 255 || pixels[4 * i + 2] != 255;
    printf("%s: %zu layers, %zu of %d pixels painted, libdrw %s\n", argv[1],
           drw_layer_count(document), painted, 64 * 48, drw_version());
    free(pixels);
    drw_free(document);
    return painted > 0 ? 0 : 1;
}
