// Places and sizes in twips, as the windows were drawn: 15 twips to a pixel at 96 dots per inch.
#pragma once

#include <QRect>
#include <QSize>

constexpr int kTwipsPerPixel = 15;

constexpr int px(int twips)
{
    return twips / kTwipsPerPixel;
}

constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

constexpr QSize twipsSize(int width, int height)
{
    return {px(width), px(height)};
}
