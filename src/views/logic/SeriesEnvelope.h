#pragma once
// Long series (a measurement holds millions of samples) are never handed to the
// chart whole: per pixel column only the points that decide what that column
// shows are kept, and the reduction is repeated for the visible range after
// every zoom or pan, so zooming in still reaches every sample.

#include <cstddef>
#include <vector>

namespace qv {

struct TXYPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TXYPoint&) const = default;
};

// The samples of one series in ascending X. Without explicit X values the
// samples are evenly spaced: X = X0 + DX * index (DX > 0).
struct TSeriesSamples {
    std::vector<double> X;
    double X0 = 0;
    double DX = 1;
    std::vector<double> Y;

    std::size_t size() const { return Y.size(); }
    bool Evenly() const { return X.empty(); }
    double XAt(std::size_t i) const { return X.empty() ? X0 + DX * static_cast<double>(i) : X[i]; }
};

// The smallest and largest X and finite Y of the samples; false when there is
// no finite sample.
struct TSeriesExtent {
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
};
bool SeriesExtent(const TSeriesSamples& samples, TSeriesExtent& extent);

// The points that draw `samples` over [xMin, xMax] on `columns` pixel columns as
// the whole series would: for each column its first, lowest, highest and last
// point in sample order, plus the nearest sample outside each end so that the
// line runs on to the plot's edges. A range holding no more than four samples
// per column is returned sample by sample. Non-finite values are left out (the
// chart cannot draw them).
std::vector<TXYPoint> ReduceToEnvelope(const TSeriesSamples& samples, double xMin, double xMax, int columns);

}  // namespace qv
