// PNG files through libpng: screenshots and test images.
#include <png.h>

#include <cstdint>
#include <cstdio>

#include "host/Surface.h"

namespace host {

// Writes RGBA pixels through libpng's row interface and reads PNGs back through its simplified
// png_image one, as 8-bit channels in rows without padding. Both readers parse just the header,
// then hand the image to FinishRead, which checks the pixel count before it allocates and decodes.
// Failures come back as false.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so one branch cleans up after failed
  // creation and failed writing. png and info are set before it and not changed until they are
  // destroyed, so they keep their values across the jump.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what stdio still buffers, so a full disk may show only here.
  return std::fclose(file) == 0;
}

namespace {
// The decoding both readers share, once the image's header is read; frees the image.
bool FinishRead(png_image* image, int* width, int* height, std::vector<uint8_t>* rgba, size_t maxPixels) {
  if (static_cast<size_t>(image->width) * image->height > maxPixels) {
    png_image_free(image);
    return false;
  }
  // Set before sizing the buffer, since PNG_IMAGE_SIZE depends on the format: 2x3 pixels take 2 *
  // 3 * 4 = 24 bytes.
  image->format = PNG_FORMAT_RGBA;
  rgba->assign(PNG_IMAGE_SIZE(*image), 0);
  if (!png_image_finish_read(image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(image);
    return false;
  }
  *width = static_cast<int>(image->width);
  *height = static_cast<int>(image->height);
  return true;
}
}  // namespace

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  return FinishRead(&image, width, height, rgba, SIZE_MAX);
}

bool ReadPngBytes(const std::string& bytes, int* width, int* height, std::vector<uint8_t>* rgba, size_t maxPixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  return FinishRead(&image, width, height, rgba, maxPixels);
}

}  // namespace host
