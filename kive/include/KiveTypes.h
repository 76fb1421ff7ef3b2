// KiveTypes: the small value types every part of the engine passes around:
// points, sizes and rectangles in floating point, colours and four-corner
// colour sets, 2D and 3D vectors.
#pragma once

#include <cstdint>
#include <string>

namespace kive {

/// A point in floating point (scene or pixel coordinates).
struct Point {
    float x;
    float y;

    Point(float x_ = 0.0f, float y_ = 0.0f) : x(x_), y(y_) {}
    Point operator+(const Point& o) const { return Point(x + o.x, y + o.y); }
    Point operator-(const Point& o) const { return Point(x - o.x, y - o.y); }
};

/// A width and height in floating point; also a pair of factors (scale, flip).
// Also used as a pair of factors (a node's scale and flip).
struct Size {
    float width;
    float height;

    Size(float w = 0.0f, float h = 0.0f) : width(w), height(h) {}
};

/// A rectangle by its left, top, right and bottom edges.
// top is the smaller y, bottom the larger; nothing keeps them ordered.
class Rect {
public:
    float left;
    float top;
    float right;
    float bottom;

    Rect();
    Rect(const Point& position, const Size& size);
    Rect(float left, float top, float right, float bottom);
    Rect(const Rect&) = default;
    Rect& operator=(const Rect&) = default;

    float get_width() const;
    float get_height() const;
    void set_width(float w);
    void set_height(float h);
    Size get_size() const;
    void set_size(const Size& size);
    Point get_position() const;
    void set_position(const Point& pt);
    void set_rect(float left, float top, float right, float bottom);
    void set_rect(const Point& position, const Size& size);
    void offset_rect(float dx, float dy);
    void offset_rect(const Size& offset);
    // The right and bottom edges lie outside.
    bool pt_in_rect(const Point& pt) const;
    // Rectangles that only touch do not overlap: the result is all zeros.
    Rect intersection_rect(const Rect& other) const;
    bool is_empty() const;
    bool operator==(const Rect& o) const;
    bool operator!=(const Rect& o) const;
};

/// A colour with alpha, packed as 0xAARRGGBB.
// Components are meant to lie in 0..255; nothing clamps them.
class Color {
public:
    Color();
    // 0xAARRGGBB; an alpha of 0 becomes 255, so a packed colour is never
    // fully transparent.
    explicit Color(std::uint32_t argb);
    // Red, green and blue from the low 24 bits; alpha as passed.
    Color(std::uint32_t rgb, int alpha);
    Color(int red, int green, int blue);
    Color(int red, int green, int blue, int alpha);

    int red() const { return red_; }
    int green() const { return green_; }
    int blue() const { return blue_; }
    int alpha() const { return alpha_; }

    // 0 red, 1 green, 2 blue, 3 alpha; any other index reads 0, and a write
    // through it lands in a scratch integer and is lost.
    int operator[](int index) const;
    int& operator[](int index);

    // alpha << 24 | red << 16 | green << 8 | blue, components not masked.
    // (Inline: every sprite packs its four corners every frame.)
    std::uint32_t toint() const
    {
        return (static_cast<std::uint32_t>(alpha_) << 24) | (static_cast<std::uint32_t>(red_) << 16) |
               (static_cast<std::uint32_t>(green_) << 8) | static_cast<std::uint32_t>(blue_);
    }

private:
    int red_;
    int green_;
    int blue_;
    int alpha_;
    int scratch_ = 0;
};

// The colour text of the engine's XML files ("#AARRGGBB"): the first
// character is dropped whatever it is, then up to 8 hexadecimal digits are
// read, stopping at the first other character. False (the colour of the
// first 8 digits still given) when more digits follow than 32 bits hold.
bool read_color_text(const std::string& text, Color& color);
Color color_from_text(const std::string& text);

/// Four corner colours of a quad, for gradients and fades.
// Corners of a drawn quad: the first two at the smaller scene y (left, right),
// the last two at the larger scene y (left, right).
class Color_Rect {
public:
    Color bottom_left;
    Color bottom_right;
    Color top_left;
    Color top_right;

    Color_Rect();
    explicit Color_Rect(const Color& all);
    Color_Rect(const Color& bottom_left, const Color& bottom_right,
               const Color& top_left, const Color& top_right);

    void set_color(const Color& color);
    // Leaves red, green and blue of every corner.
    void set_alpha(int alpha);
};

/// A 2D vector with the usual arithmetic.
class Vector2 {
public:
    float x;
    float y;

    Vector2();
    Vector2(float x, float y);

    Vector2 operator+(const Vector2& v) const;
    Vector2 operator-(const Vector2& v) const;
    Vector2 operator*(const Vector2& v) const;
    Vector2 operator/(const Vector2& v) const;
    Vector2 operator+(float f) const;
    Vector2 operator-(float f) const;
    Vector2 operator*(float f) const;
    Vector2 operator/(float f) const;
    Vector2& operator+=(const Vector2& v);
    Vector2& operator-=(const Vector2& v);
    Vector2& operator*=(const Vector2& v);
    Vector2& operator/=(const Vector2& v);
    Vector2& operator+=(float f);
    Vector2& operator-=(float f);
    Vector2& operator*=(float f);
    Vector2& operator/=(float f);

    float dot_product(const Vector2& v) const;
    float get_length() const;
    // A zero vector stays zero.
    Vector2 normal() const;
};

/// A 3D vector with the usual arithmetic (the view's eye, target and up).
class Vector3 {
public:
    float x;
    float y;
    float z;

    Vector3();
    Vector3(float x, float y, float z);

    Vector3 operator+(const Vector3& v) const;
    Vector3 operator-(const Vector3& v) const;
    Vector3 operator*(const Vector3& v) const;
    Vector3 operator/(const Vector3& v) const;
    Vector3 operator+(float f) const;
    Vector3 operator-(float f) const;
    Vector3 operator*(float f) const;
    Vector3 operator/(float f) const;
    Vector3& operator+=(const Vector3& v);
    Vector3& operator-=(const Vector3& v);
    Vector3& operator*=(const Vector3& v);
    Vector3& operator/=(const Vector3& v);
    Vector3& operator+=(float f);
    Vector3& operator-=(float f);
    Vector3& operator*=(float f);
    Vector3& operator/=(float f);

    float dot_product(const Vector3& v) const;
    float get_length() const;
    Vector3 normal() const;
    // this = a x b
    void cross_product(const Vector3& a, const Vector3& b);
    // this = unit normal of the triangle p0, p1, p2
    void normalize(const Vector3& p0, const Vector3& p1, const Vector3& p2);
};

} // namespace kive
