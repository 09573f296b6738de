// JPEG pictures through libjpeg-turbo. The library reports fatal errors through a callback that
// must not return, so it jumps back to the reader, which then refuses the picture.
#include "outside/Imagra/Imagra.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace Imagra
{

namespace
{

constexpr unsigned c_nMaxSide = 16384;

struct SJpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr pInfo)
{
    std::longjmp(reinterpret_cast<SJpegError*>(pInfo->err)->jump, 1);
}

// Warnings (corrupt data the library works around) are not worth a line.
void OnJpegMessage(j_common_ptr) {}

// Data that ends before the picture does is refused, as a BMP's is: the library would make up the
// rest, whatever size the header claims (a few hundred bytes may name 16384 x 16384 pixels).
void OnJpegWarning(j_common_ptr pInfo, int nLevel)
{
    if (nLevel < 0 && (pInfo->err->msg_code == JWRN_JPEG_EOF || pInfo->err->msg_code == JWRN_HIT_MARKER))
        std::longjmp(reinterpret_cast<SJpegError*>(pInfo->err)->jump, 1);
}

// Decodes into cx x cy 0xAARRGGBB pixels; false on any error. Kept free of objects with
// destructors, since the error path jumps over this frame.
bool DecodeJpeg(const uint8_t* pbFile, size_t cbFile, std::vector<uint32_t>& aPixels, int& cx, int& cy)
{
    jpeg_decompress_struct info;
    SJpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &OnJpegError;
    error.mgr.output_message = &OnJpegMessage;
    error.mgr.emit_message = &OnJpegWarning;
    JSAMPLE* volatile pRow = nullptr;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        delete[] pRow;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, pbFile, static_cast<unsigned long>(cbFile));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        info.image_width > c_nMaxSide || info.image_height > c_nMaxSide)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int cComponents = info.output_components;
    cx = int(info.output_width);
    cy = int(info.output_height);
    // The pixels grow row by row as the data gives them: a picture refused part way has claimed
    // no more memory than its data made.
    aPixels.clear();
    pRow = new JSAMPLE[size_t(cx) * size_t(cComponents)];
    while (info.output_scanline < info.output_height)
    {
        const int y = int(info.output_scanline);
        JSAMPROW rows[1] = {pRow};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        aPixels.resize(size_t(y + 1) * size_t(cx));
        for (int x = 0; x < cx; ++x)
        {
            const JSAMPLE* p = pRow + size_t(x) * size_t(cComponents);
            const uint32_t r = p[0];
            const uint32_t g = cComponents == 1 ? p[0] : p[1];
            const uint32_t b = cComponents == 1 ? p[0] : p[2];
            aPixels[size_t(y) * size_t(cx) + size_t(x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] pRow;
    return true;
}

} // namespace

bool CPixmap::ParseJpeg(const uint8_t* pbFile, size_t cbFile)
{
    int cx = 0;
    int cy = 0;
    if (!DecodeJpeg(pbFile, cbFile, m_aPixels, cx, cy))
        return false;
    m_cx = cx;
    m_cy = cy;
    return true;
}

} // namespace Imagra
