#include "monitor/core/servers/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace kx {

namespace {

// libjpeg ends a failed call by longjmp to here; its default would end the process.
struct TErrorJump {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<TErrorJump*>(info->err);
    (*info->err->format_message)(info, err->Message);
    std::longjmp(err->Jump, 1);
}

// Only plain C data between setjmp and longjmp, so that no destructor is skipped.
bool Encode(const unsigned char* rgb, int width, int height, int quality, unsigned char** out,
            unsigned long* size, char* message) {
    jpeg_compress_struct info;
    TErrorJump err;
    info.err = jpeg_std_error(&err.Base);
    err.Base.error_exit = &ErrorExit;
    err.Message[0] = '\0';
    if (setjmp(err.Jump)) {
        std::memcpy(message, err.Message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE); // baseline tables
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

QByteArray EncodeJpeg(const QImage& image, int quality) {
    if (image.isNull())
        throw EJpegError("no picture to encode as JPEG");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Rows of a QImage are padded to 4 bytes; libjpeg wants them packed.
    QByteArray packed;
    packed.reserve(rgb.width() * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = Encode(reinterpret_cast<const unsigned char*>(packed.constData()), rgb.width(),
                           rgb.height(), quality, &out, &size, message);
    QByteArray result;
    if (ok && out)
        result = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    std::free(out);
    if (!ok)
        throw EJpegError(std::string("JPEG encoding failed: ") + message);
    return result;
}

} // namespace kx
