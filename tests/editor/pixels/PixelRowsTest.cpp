// Rows filled off any image and then taken over by one: the image shows what was written, draws
// and copies like any software image, and the copy is its own.

#include "pixels/PixelRows.h"
#include "PixelProbe.h"

#include <gtest/gtest.h>

TEST(PixelRows, AnImageTakesTheRowsOverAsWritten)
{
    for (const auto format : {juce::Image::RGB, juce::Image::ARGB, juce::Image::SingleChannel})
    {
        SCOPED_TRACE(static_cast<int>(format));
        PixelRows rows(format, 7, 5);
        const int bytes = format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
        for (int y = 0; y < 5; ++y)
            for (int i = 0; i < 7 * bytes; ++i)
                rows.row(y)[i] = static_cast<juce::uint8>(31 * y + i);
        // The framework's own image with the same bytes.
        juce::Image reference(format, 7, 5, false, juce::SoftwareImageType());
        {
            const juce::Image::BitmapData pixels(reference, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < 5; ++y)
                for (int i = 0; i < 7 * bytes; ++i)
                    pixels.getLinePointer(y)[i] = static_cast<juce::uint8>(31 * y + i);
        }
        auto image = rows.toImage();
        ASSERT_TRUE(image.isValid());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(image.getPixelAt(x, y), reference.getPixelAt(x, y)) << x << ", " << y;
        EXPECT_EQ(image.getFormat(), format);
        EXPECT_EQ(image.getWidth(), 7);
        EXPECT_EQ(image.getHeight(), 5);
        {
            const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < 5; ++y)
                for (int i = 0; i < 7 * bytes; ++i)
                    ASSERT_EQ(pixels.getLinePointer(y)[i], static_cast<juce::uint8>(31 * y + i))
                        << "row " << y << ", byte " << i;
        }
        // A copy keeps the pixels and is not changed by drawing into the original.
        const auto copy = image.createCopy();
        EXPECT_TRUE(pixelprobe::sameBytes(copy, image));
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colours::white);
        }
        EXPECT_FALSE(pixelprobe::sameBytes(copy, image));
        EXPECT_EQ(image.getPixelAt(6, 4).getBrightness(), 1.0f);
        EXPECT_EQ(image.getClippedImage({2, 1, 3, 3}).getPixelAt(0, 0), image.getPixelAt(2, 1));
    }
    PixelRows none(juce::Image::RGB, 0, 3);
    EXPECT_FALSE(none.toImage().isValid());
}
