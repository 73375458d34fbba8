/* A side-by-side figure for the engine benchmarks: converts one Markdown file
 * to HTML with md4c (Debian's libmd4c-html), GitHub dialect, and writes the
 * HTML to standard output. Reads the whole file first, as mdconvert does.
 *   md4c_html FILE */
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>

static void write_out(const MD_CHAR* text, MD_SIZE size, void* out) { fwrite(text, 1, size, (FILE*)out); }

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: md4c_html FILE\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    size_t size = 0, room = 1 << 16;
    char* text = malloc(room);
    for (size_t got; text && (got = fread(text + size, 1, room - size, in)) > 0;) {
        size += got;
        if (size == room) text = realloc(text, room *= 2);
    }
    fclose(in);
    if (!text) return 1;
    static char out_buffer[1 << 16];
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    int failed = md_html(text, (MD_SIZE)size, write_out, stdout, MD_DIALECT_GITHUB, 0);
    free(text);
    return failed || fflush(stdout) ? 1 : 0;
}
