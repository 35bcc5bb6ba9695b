#include "platform/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {
// libjpeg reports a fatal error through error_exit and expects it not to return: it jumps
// back to the decoder, which then gives up. Nothing with a destructor lives between the two.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    auto *error = reinterpret_cast<JpegError *>(info->err);
    std::longjmp(error->back, 1);
}

// Warnings (a corrupt but readable stream) are not printed on the terminal.
void noMessage(j_common_ptr) {}

// Decodes into `picture`, which the caller owns; false on any error.
bool decodeInto(const unsigned char *data, unsigned long size, QImage *picture)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpBack;
    error.manager.output_message = noMessage;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    const int channels = info.output_components;
    // A header may claim any size: a report picture is small, so a huge one is refused.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || (channels != 1 && channels != 3)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *picture = QImage(width, height, QImage::Format_RGB32);
    if (picture->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The row buffer belongs to the decoder's own pool, so an error jump leaks nothing.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               JDIMENSION(width * channels), 1);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        auto *line = reinterpret_cast<QRgb *>(picture->scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = rows[0] + size_t(x) * size_t(channels);
            line[x] = channels == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
} // namespace

QImage decodeJpeg(QByteArrayView bytes)
{
    if (bytes.size() < 4)
        return {};
    QImage picture;
    if (!decodeInto(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned long>(bytes.size()), &picture))
        return {};
    return picture;
}
