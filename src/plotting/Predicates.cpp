#include "plotting/Predicates.h"

// The exact stage works on floating-point expansions: a number held as a sum of
// doubles of increasing magnitude that do not overlap, so its sign is the sign
// of its largest component. Sums and products of doubles are made exact with
// the classic error-free transformations (two-sum, Dekker's split product),
// which need round-to-nearest-even and no contraction of a*b+c into one
// instruction; both hold for SSE2 doubles under ISO C++.

namespace qv {
namespace {

constexpr double kSplitter = 134217729.0;  // 2^27 + 1

inline void TwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bVirtual = x - a;
    const double aVirtual = x - bVirtual;
    y = (a - aVirtual) + (b - bVirtual);
}

inline void TwoDiff(double a, double b, double& x, double& y)
{
    x = a - b;
    const double bVirtual = a - x;
    const double aVirtual = x + bVirtual;
    y = (a - aVirtual) + (bVirtual - b);
}

inline void Split(double a, double& hi, double& lo)
{
    const double c = kSplitter * a;
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

inline void TwoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    double aHi, aLo, bHi, bLo;
    Split(a, aHi, aLo);
    Split(b, bHi, bLo);
    const double err1 = x - aHi * bHi;
    const double err2 = err1 - aLo * bHi;
    const double err3 = err2 - aHi * bLo;
    y = aLo * bLo - err3;
}

// An expansion with room for N components; never empty (zero is one 0).
template <int N>
struct Expansion {
    double c[N];
    int n = 0;

    int Sign() const { return c[n - 1] > 0 ? 1 : (c[n - 1] < 0 ? -1 : 0); }
    void Negate()
    {
        for (int i = 0; i < n; ++i) c[i] = -c[i];
    }
};

// h = e + f, for raw component arrays; h has room for elen + flen components.
// Components are merged by magnitude and carried with two-sum; zero
// components are dropped.
int AddRaw(const double* e, int elen, const double* f, int flen, double* h)
{
    int i = 0;
    int j = 0;
    int k = 0;
    auto next = [&]() {
        // The smaller magnitude first; on equal magnitudes either order is fine.
        if (j >= flen || (i < elen && ((f[j] > e[i]) == (f[j] > -e[i])))) return e[i++];
        return f[j++];
    };
    double q = next();
    while (i < elen || j < flen) {
        double sum, tail;
        TwoSum(q, next(), sum, tail);
        if (tail != 0) h[k++] = tail;
        q = sum;
    }
    if (q != 0 || k == 0) h[k++] = q;
    return k;
}

// h = e * b; h has room for 2 * elen components.
int ScaleRaw(const double* e, int elen, double b, double* h)
{
    int k = 0;
    double q, tail;
    TwoProduct(e[0], b, q, tail);
    if (tail != 0) h[k++] = tail;
    for (int i = 1; i < elen; ++i) {
        double hi, lo, sum;
        TwoProduct(e[i], b, hi, lo);
        TwoSum(q, lo, sum, tail);
        if (tail != 0) h[k++] = tail;
        TwoSum(hi, sum, q, tail);
        if (tail != 0) h[k++] = tail;
    }
    if (q != 0 || k == 0) h[k++] = q;
    return k;
}

template <int NE, int NF, int NH>
void Add(const Expansion<NE>& e, const Expansion<NF>& f, Expansion<NH>& h)
{
    static_assert(NH >= NE + NF);
    h.n = AddRaw(e.c, e.n, f.c, f.n, h.c);
}

// h = e * f, as the sum of e scaled by each component of f.
template <int NE, int NF, int NH>
void Multiply(const Expansion<NE>& e, const Expansion<NF>& f, Expansion<NH>& h)
{
    static_assert(NH >= 2 * NE * NF);
    double scaled[2 * NE];
    double sum[NH];
    h.n = ScaleRaw(e.c, e.n, f.c[0], h.c);
    for (int j = 1; j < f.n; ++j) {
        // After j terms the sum holds at most 2 * NE * (j + 1) components.
        const int scaledCount = ScaleRaw(e.c, e.n, f.c[j], scaled);
        const int sumCount = AddRaw(h.c, h.n, scaled, scaledCount, sum);
        for (int i = 0; i < sumCount; ++i) h.c[i] = sum[i];
        h.n = sumCount;
    }
}

// The expansion hi + lo of an error-free transformation's result.
Expansion<2> FromPair(double hi, double lo)
{
    Expansion<2> e;
    e.n = 0;
    if (lo != 0) e.c[e.n++] = lo;
    e.c[e.n++] = hi;
    return e;
}

Expansion<2> Difference(double a, double b)
{
    double x, y;
    TwoDiff(a, b, x, y);
    return FromPair(x, y);
}

Expansion<2> Product(double a, double b)
{
    double x, y;
    TwoProduct(a, b, x, y);
    return FromPair(x, y);
}

// p*q - r*s of four single doubles, exactly.
Expansion<4> CrossTerm(double p, double q, double r, double s)
{
    Expansion<2> left = Product(p, q);
    Expansion<2> right = Product(r, s);
    right.Negate();
    Expansion<4> sum;
    Add(left, right, sum);
    return sum;
}

int OrientExact(double ax, double ay, double bx, double by, double cx, double cy)
{
    // Points on a lattice mostly have exact differences: then one cross term
    // of them is the whole determinant.
    double acx, acxTail, bcx, bcxTail, acy, acyTail, bcy, bcyTail;
    TwoDiff(ax, cx, acx, acxTail);
    TwoDiff(bx, cx, bcx, bcxTail);
    TwoDiff(ay, cy, acy, acyTail);
    TwoDiff(by, cy, bcy, bcyTail);
    if (acxTail == 0 && bcxTail == 0 && acyTail == 0 && bcyTail == 0)
        return CrossTerm(acx, bcy, acy, bcx).Sign();

    const Expansion<4> ab = CrossTerm(ax, by, ay, bx);
    const Expansion<4> bc = CrossTerm(bx, cy, by, cx);
    const Expansion<4> ca = CrossTerm(cx, ay, cy, ax);
    Expansion<8> partial;
    Add(ab, bc, partial);
    Expansion<12> det;
    Add(partial, ca, det);
    return det.Sign();
}

// u*v - w*z where each factor is an exact coordinate difference.
Expansion<16> DifferenceCross(const Expansion<2>& u, const Expansion<2>& v, const Expansion<2>& w,
                              const Expansion<2>& z)
{
    Expansion<8> left;
    Multiply(u, v, left);
    Expansion<8> right;
    Multiply(w, z, right);
    right.Negate();
    Expansion<16> sum;
    Add(left, right, sum);
    return sum;
}

Expansion<16> Lift(const Expansion<2>& dx, const Expansion<2>& dy)
{
    Expansion<8> xx;
    Multiply(dx, dx, xx);
    Expansion<8> yy;
    Multiply(dy, dy, yy);
    Expansion<16> sum;
    Add(xx, yy, sum);
    return sum;
}

int InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy)
{
    const Expansion<2> adx = Difference(ax, dx), ady = Difference(ay, dy);
    const Expansion<2> bdx = Difference(bx, dx), bdy = Difference(by, dy);
    const Expansion<2> cdx = Difference(cx, dx), cdy = Difference(cy, dy);

    Expansion<512> a, b, c;
    Multiply(Lift(adx, ady), DifferenceCross(bdx, cdy, cdx, bdy), a);
    Multiply(Lift(bdx, bdy), DifferenceCross(cdx, ady, adx, cdy), b);
    Multiply(Lift(cdx, cdy), DifferenceCross(adx, bdy, bdx, ady), c);
    Expansion<1024> ab;
    Add(a, b, ab);
    Expansion<1536> det;
    Add(ab, c, det);
    return det.Sign();
}

}  // namespace

namespace predicates {

int Orient2dExactSign(double ax, double ay, double bx, double by, double cx, double cy)
{
    return OrientExact(ax, ay, bx, by, cx, cy);
}

int InCircleExactSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                      double dy)
{
    return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace predicates
}  // namespace qv
