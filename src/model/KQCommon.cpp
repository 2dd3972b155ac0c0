#include "model/KQCommon.h"

#include <algorithm>
#include <cmath>

#include "model/Helpers.h"

namespace qv {
namespace {

// 10^k; exact for |k| <= 22, which covers every practical use.
double PowerOfTen(int k)
{
    static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (k >= 0 && k <= 22)
        return exact[k];
    return std::pow(10.0, k);
}

}  // namespace

std::string GetMyDocumentsFolder()
{
    return MyDocumentsFolder();
}

std::string GetCommonDocumentsFolder()
{
    return CommonDocumentsFolder();
}

bool IsValidIPAddress(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    int parts = 0;
    size_t i = 0;
    for (;;) {
        int value = 0;
        int digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (i == text.size())
            return parts == 4;
        if (text[i] != '.' || parts == 4)
            return false;
        ++i;
    }
}

double RoundToDecimals(int n, double x)
{
    if (!std::isfinite(x))
        return x;
    const double scale = n > 0 ? PowerOfTen(n) : 1.0;
    const double a = std::fabs(x);
    const double product = a * scale;
    if (!std::isfinite(product))
        return x;
    double whole = product;
    if (product < 4503599627370496.0) {  // 2^52: below it the product may have a fraction
        // Decide on the exact product of the stored value, not on the rounded
        // one: 2.675 is stored below 2.675, so 267.5 must not round up. The
        // fraction minus one half is exact, so adding the tiny error keeps
        // its sign; adding the error to the fraction first could round it away.
        const double error = std::fma(a, scale, -product);
        whole = std::floor(product);
        if ((product - whole - 0.5) + error >= 0)
            whole += 1;
    }
    const double r = whole / scale;
    return (x < 0 && r != 0) ? -r : r;
}

double RoundToSignificantDigits(int n, double x)
{
    if (x == 0 || !std::isfinite(x))
        return x;
    // A double holds 17 significant digits; a wider count changes nothing and
    // must not overflow the exponent arithmetic below.
    n = std::clamp(n, -400, 400);
    const int p = n - 1 - int(std::floor(std::log10(std::fabs(x))));
    // A negative p divides by an exact power of ten rather than multiplying by
    // an inexact 10^p.
    if (p >= 0) {
        const double f = PowerOfTen(p);
        if (!std::isfinite(f) || !std::isfinite(x * f))
            return x;
        return std::nearbyint(x * f) / f;
    }
    const double f = PowerOfTen(-p);
    if (!std::isfinite(f))
        return x;
    return std::nearbyint(x / f) * f;
}

}  // namespace qv
