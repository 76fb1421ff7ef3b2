// KiveTypes: the small value types every part of the engine passes around:
// points, sizes and rectangles in floating point, colours and four-corner
// colour sets, 2D and 3D vectors.
#include "KiveTypes.h"

#include <cmath>
#include <cstdlib>

namespace kive {

// ---- Rect -----------------------------------------------------------------

Rect::Rect() : left(0.0f), top(0.0f), right(0.0f), bottom(0.0f) {}

// Stores edges, not a size: position (10, 20) with size (30, 40) becomes left 10, top 20, right
// 40, bottom 60.
Rect::Rect(const Point& position, const Size& size)
    : left(position.x), top(position.y),
      right(position.x + size.width), bottom(position.y + size.height)
{
}

Rect::Rect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

float Rect::get_width() const { return right - left; }
float Rect::get_height() const { return bottom - top; }
// Resizing keeps left and top fixed and moves the opposite edge.
void Rect::set_width(float w) { right = left + w; }
void Rect::set_height(float h) { bottom = top + h; }
Size Rect::get_size() const { return Size(get_width(), get_height()); }

void Rect::set_size(const Size& size)
{
    set_width(size.width);
    set_height(size.height);
}

Point Rect::get_position() const { return Point(left, top); }

void Rect::set_position(const Point& pt)
{
    // The size must be taken before left and top change, because it is computed from the edges;
    // set_size then rebuilds right and bottom around the new corner.
    const Size size = get_size();
    left = pt.x;
    top = pt.y;
    set_size(size);
}

void Rect::set_rect(float l, float t, float r, float b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void Rect::set_rect(const Point& position, const Size& size) { *this = Rect(position, size); }

void Rect::offset_rect(float dx, float dy)
{
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void Rect::offset_rect(const Size& offset) { offset_rect(offset.width, offset.height); }

bool Rect::pt_in_rect(const Point& pt) const
{
    // Left and top are inside, right and bottom are not, so two rectangles sharing an edge never
    // both contain a point on it.
    return left <= pt.x && pt.x < right && top <= pt.y && pt.y < bottom;
}

Rect Rect::intersection_rect(const Rect& o) const
{
    // Strict comparisons: rectangles that merely touch do not intersect and give the all-zero
    // Rect.
    if (o.left < right && o.right > left && o.top < bottom && o.bottom > top) {
        // The overlap takes the larger left and top and the smaller right and bottom: (0, 0, 10,
        // 10) with (5, 5, 20, 20) gives (5, 5, 10, 10).
        return Rect(left > o.left ? left : o.left, top > o.top ? top : o.top,
                    right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
    }
    return Rect();
}

bool Rect::is_empty() const { return get_width() == 0.0f && get_height() == 0.0f; }

bool Rect::operator==(const Rect& o) const
{
    // Exact float comparison, so edges that differ by a rounding error count as different.
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
}

bool Rect::operator!=(const Rect& o) const { return !(*this == o); }

// ---- Color ----------------------------------------------------------------

Color::Color() : red_(255), green_(255), blue_(255), alpha_(255) {}

Color::Color(std::uint32_t argb)
    : red_(static_cast<int>((argb >> 16) & 0xFF)),
      green_(static_cast<int>((argb >> 8) & 0xFF)),
      blue_(static_cast<int>(argb & 0xFF)),
      alpha_(static_cast<int>((argb >> 24) & 0xFF))
{
    // Zero alpha is read as "not given" and becomes opaque, so 0xFF8000 is a solid colour. A fully
    // transparent colour has to come from a constructor that takes alpha separately, or from
    // writing index 3.
    if (alpha_ == 0)
        alpha_ = 255;
}

// The top byte of rgb is ignored, and alpha is stored as passed, with zero kept as zero.
Color::Color(std::uint32_t rgb, int alpha)
    : red_(static_cast<int>((rgb >> 16) & 0xFF)),
      green_(static_cast<int>((rgb >> 8) & 0xFF)),
      blue_(static_cast<int>(rgb & 0xFF)),
      alpha_(alpha)
{
}

Color::Color(int r, int g, int b) : red_(r), green_(g), blue_(b), alpha_(255) {}
Color::Color(int r, int g, int b, int a) : red_(r), green_(g), blue_(b), alpha_(a) {}

int Color::operator[](int index) const
{
    switch (index) {
    case 0: return red_;
    case 1: return green_;
    case 2: return blue_;
    case 3: return alpha_;
    default: return 0;
    }
}

int& Color::operator[](int index)
{
    switch (index) {
    case 0: return red_;
    case 1: return green_;
    case 2: return blue_;
    case 3: return alpha_;
    // An index outside 0 to 3 still needs something to refer to; a write there lands in scratch_
    // and leaves the four channels unchanged.
    default: return scratch_;
    }
}

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Tells read_color_text where the number ends.
    return -1;
}

} // namespace

bool read_color_text(const std::string& text, Color& color)
{
    // Plain digits only: a sign, a blank or "0x" ends the number like any
    // other character, and a ninth digit would not fit the 32 bits.
    std::uint32_t value = 0;
    // Starts after the first character, which is skipped without being checked. In "#80FF0000" the
    // eight digits give alpha 0x80 and red 0xFF; "#FF8000" has no alpha digits and so comes out
    // opaque.
    std::size_t i = 1;
    for (; i < text.size() && i <= 8; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // Assigned on every path. Text without digits after the first character leaves value at 0,
    // which the constructor turns into opaque black.
    color = Color(value);
    // False only when a ninth hex digit follows; color then still holds the first eight. Any other
    // trailing character is accepted.
    return !(i == 9 && i < text.size() && hex_digit(text[i]) >= 0);
}

Color color_from_text(const std::string& text)
{
    Color color;
    // The result is dropped on purpose of a plain value: text with too many digits yields the
    // colour of its first eight.
    read_color_text(text, color);
    return color;
}

// ---- Color_Rect -----------------------------------------------------------

Color_Rect::Color_Rect() = default;

Color_Rect::Color_Rect(const Color& all)
    : bottom_left(all), bottom_right(all), top_left(all), top_right(all)
{
}

// The order is bottom before top and left before right, which matters since all four arguments
// have the same type.
Color_Rect::Color_Rect(const Color& bl, const Color& br, const Color& tl, const Color& tr)
    : bottom_left(bl), bottom_right(br), top_left(tl), top_right(tr)
{
}

void Color_Rect::set_color(const Color& color)
{
    bottom_left = bottom_right = top_left = top_right = color;
}

void Color_Rect::set_alpha(int alpha)
{
    // Index 3 is the alpha channel; the colours of the corners stay as they are.
    bottom_left[3] = alpha;
    bottom_right[3] = alpha;
    top_left[3] = alpha;
    top_right[3] = alpha;
}

// ---- Vector2 --------------------------------------------------------------

Vector2::Vector2() : x(0.0f), y(0.0f) {}
Vector2::Vector2(float x_, float y_) : x(x_), y(y_) {}

Vector2 Vector2::operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
Vector2 Vector2::operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
// Multiplies component by component; dot_product gives the scalar product.
Vector2 Vector2::operator*(const Vector2& v) const { return Vector2(x * v.x, y * v.y); }
Vector2 Vector2::operator/(const Vector2& v) const { return Vector2(x / v.x, y / v.y); }
Vector2 Vector2::operator+(float f) const { return Vector2(x + f, y + f); }
Vector2 Vector2::operator-(float f) const { return Vector2(x - f, y - f); }
Vector2 Vector2::operator*(float f) const { return Vector2(x * f, y * f); }

Vector2 Vector2::operator/(float f) const
{
    // Divides once and multiplies by the inverse, so a result may differ in the last bit from
    // dividing each component.
    const float inv = 1.0f / f;
    return Vector2(x * inv, y * inv);
}

// The compound operators go through the binary ones, so a change to those applies here too.
Vector2& Vector2::operator+=(const Vector2& v) { return *this = *this + v; }
Vector2& Vector2::operator-=(const Vector2& v) { return *this = *this - v; }
Vector2& Vector2::operator*=(const Vector2& v) { return *this = *this * v; }
Vector2& Vector2::operator/=(const Vector2& v) { return *this = *this / v; }
Vector2& Vector2::operator+=(float f) { return *this = *this + f; }
Vector2& Vector2::operator-=(float f) { return *this = *this - f; }
Vector2& Vector2::operator*=(float f) { return *this = *this * f; }
Vector2& Vector2::operator/=(float f) { return *this = *this / f; }

float Vector2::dot_product(const Vector2& v) const { return x * v.x + y * v.y; }
float Vector2::get_length() const { return std::sqrt(x * x + y * y); }

Vector2 Vector2::normal() const
{
    const float length = get_length();
    // A zero vector is divided by 1 and stays zero instead of dividing by zero. Example: (3, 4)
    // has length 5 and becomes about (0.6, 0.8).
    return *this / (length == 0.0f ? 1.0f : length);
}

// ---- Vector3 --------------------------------------------------------------

Vector3::Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
Vector3::Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

Vector3 Vector3::operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
Vector3 Vector3::operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
Vector3 Vector3::operator*(const Vector3& v) const { return Vector3(x * v.x, y * v.y, z * v.z); }
Vector3 Vector3::operator/(const Vector3& v) const { return Vector3(x / v.x, y / v.y, z / v.z); }
Vector3 Vector3::operator+(float f) const { return Vector3(x + f, y + f, z + f); }
Vector3 Vector3::operator-(float f) const { return Vector3(x - f, y - f, z - f); }
Vector3 Vector3::operator*(float f) const { return Vector3(x * f, y * f, z * f); }

Vector3 Vector3::operator/(float f) const
{
    const float inv = 1.0f / f;
    return Vector3(x * inv, y * inv, z * inv);
}

Vector3& Vector3::operator+=(const Vector3& v) { return *this = *this + v; }
Vector3& Vector3::operator-=(const Vector3& v) { return *this = *this - v; }
Vector3& Vector3::operator*=(const Vector3& v) { return *this = *this * v; }
Vector3& Vector3::operator/=(const Vector3& v) { return *this = *this / v; }
Vector3& Vector3::operator+=(float f) { return *this = *this + f; }
Vector3& Vector3::operator-=(float f) { return *this = *this - f; }
Vector3& Vector3::operator*=(float f) { return *this = *this * f; }
Vector3& Vector3::operator/=(float f) { return *this = *this / f; }

float Vector3::dot_product(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
float Vector3::get_length() const { return std::sqrt(x * x + y * y + z * z); }

Vector3 Vector3::normal() const
{
    const float length = get_length();
    // Same zero-length rule as Vector2; normalize relies on it for degenerate triangles.
    return *this / (length == 0.0f ? 1.0f : length);
}

void Vector3::cross_product(const Vector3& a, const Vector3& b)
{
    // Computed into locals before x, y and z are written, so a or b may be this very vector.
    // Example: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
}

// Sets this vector to the unit normal of the triangle p0, p1, p2. The point order sets the
// direction: swapping p1 and p2 flips it.
void Vector3::normalize(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    // Coincident points make an edge zero, and the cross product and final result are then zero as
    // well.
    const Vector3 e1 = (p1 - p0).normal();
    const Vector3 e2 = (p2 - p0).normal();
    Vector3 n;
    n.cross_product(e1, e2);
    *this = n.normal();
}

} // namespace kive
