#pragma once
// JPEG encoding of small pictures with libjpeg-turbo, in memory.

#include <QByteArray>
#include <QImage>

#include <stdexcept>

namespace kx {

class EJpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Image as a baseline JPEG in 24-bit colour at Quality (1..100); transparent pixels come out
// as what lies under them in Image (callers draw on an opaque bitmap). Raises EJpegError.
QByteArray EncodeJpeg(const QImage& image, int quality);

} // namespace kx
