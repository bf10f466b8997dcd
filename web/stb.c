// stb.c - the stb functions the desktop code calls; natively they come from
// Debian's libstb, here from the same headers.
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#include <stb_truetype.h>
