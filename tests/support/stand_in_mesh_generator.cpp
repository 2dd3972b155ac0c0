// A stand-in for the outside mesh generator, for the tests of the triangulation
// component. It is run as "<program> [switches] <model>.node" and behaves as
// the environment variable QV_STAND_IN_MODE says:
//   fan (default)  writes <model>.1.ele fanning all points from point 1
//   exit3          writes the same file but ends with exit status 3
//   nothing        writes nothing and ends with 0
//   badindex       writes a triangle naming a point beyond the last
//   short          announces more triangles than the file holds
//   sleep          sleeps for a minute
// When QV_STAND_IN_RECORD names a file, its arguments (one per line), then
// "points", then each point read back from the node file as
// "number x y value" are written there.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    const char* modeText = std::getenv("QV_STAND_IN_MODE");
    const std::string mode = modeText ? modeText : "fan";
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (argc < 2) return 2;
    const std::string nodeFile = argv[argc - 1];
    const std::string suffix = ".node";
    if (nodeFile.size() <= suffix.size() || nodeFile.compare(nodeFile.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 2;
    const std::string base = nodeFile.substr(0, nodeFile.size() - suffix.size());

    std::ifstream in(nodeFile);
    int count = 0, dimensions = 0, attributes = 0, markers = 0;
    in >> count >> dimensions >> attributes >> markers;
    std::ostringstream record;
    for (int i = 1; i < argc; ++i) record << argv[i] << '\n';
    record << "points\n";
    for (int i = 0; i < count; ++i) {
        long number;
        double x, y, value;
        in >> number >> x >> y >> value;
        char line[200];
        std::snprintf(line, sizeof line, "%ld %.17g %.17g %.17g\n", number, x, y, value);
        record << line;
    }
    if (const char* recordFile = std::getenv("QV_STAND_IN_RECORD")) std::ofstream(recordFile) << record.str();
    if (mode == "nothing") return 0;

    std::ofstream out(base + ".1.ele");
    const int triangles = count - 2;
    out << "# triangles fanned from point 1\n";
    out << (mode == "short" ? triangles + 5 : triangles) << "  3  0\n";
    for (int k = 1; k <= triangles; ++k) {
        const int last = mode == "badindex" && k == triangles ? count + 1 : k + 2;
        out << "   " << k << "    1    " << k + 1 << "    " << last << "\r\n";
    }
    return mode == "exit3" ? 3 : 0;
}
