/*
 * Reads the whole file into memory, walks its RIFF chunks to take the channel count from "fmt "
 * and the samples from "data", and turns the first channel's 16-bit little-endian samples into
 * floats.
 */
#include "WavFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace morthwick::test
{
std::vector<float> readWav16FirstChannel(const char* path)
{
    std::vector<float> out;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return out;
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    const auto u32 = [&bytes](size_t at)
    {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 |
               static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    // Fewer than 12 bytes or no RIFF tag gives an empty signal.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return out;
    int channels = 1;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = u32(at + 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 12 <= bytes.size())
            channels = bytes[at + 10] | bytes[at + 11] << 8;
        if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            // A data size running past the file is cut at its end, and a trailing partial frame is
            // dropped.
            const size_t end = std::min(bytes.size(), at + 8 + size);
            // Each frame holds two bytes per channel, so stereo steps 4 bytes and reads only the
            // first two; zero channels counts as one.
            const size_t frame = 2u * static_cast<size_t>(std::max(channels, 1));
            for (size_t s = at + 8; s + frame <= end; s += frame)
            {
                // Bytes 0x00 0x80 give -32768, so -1.0.
                const auto v = static_cast<int16_t>(bytes[s] | bytes[s + 1] << 8);
                out.push_back(static_cast<float>(v) / 32768.0f);
            }
            break;
        }
        // Chunks are padded to even length, so a size of 5 moves on 14 bytes.
        at += 8 + size + (size & 1u);
    }
    return out;
}
} // namespace morthwick::test
