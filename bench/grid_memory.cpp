// Peak resident memory of the threshold grid against the number of its outputs and of its
// sheets. Each run is a child process of its own, started from this small parent, and its
// peak is read from the kernel when it ends (RUSAGE_CHILDREN through wait4):
//   one 3000 x 3000, 6-band sheet with 1 and with 9 threshold pairs;
//   1 and 1000 sheets of 250 x 200 cells, 6 bands, with 1 pair each;
//   the output checks alone of 1000 sheets over the full grid of 19 x 19 pairs.
// The clipped images are written first, as the command's clipping leaves them; the runs then
// classify them with every core, as the command does.
//   bench_grid_memory [FOLDER]          writes the inputs into FOLDER (default
//                                       $TMPDIR/rice-grid-memory), prints one row per run
//   bench_grid_memory --write FOLDER    writes the inputs only
//   bench_grid_memory --run CASE FOLDER runs one case (big1, big9, sheets1, sheets1000, checks1000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/message_sink.h"
#include "platform/core/paths.h"
#include "samples/lan_samples.h"
#include "workbench/engine/clip.h"
#include "workbench/engine/lan_image.h"
#include "workbench/engine/run_inputs.h"
#include "workbench/engine/threshold_grid.h"

namespace {

constexpr int kBands = 6;
constexpr int kSheets = 1000;

struct Case {
    const char* name;
    const char* what;
    int sheets;     // of the small size; 0: the one large sheet
    int pairs;      // per side of the grid: pairs x pairs outputs per sheet
    bool checksOnly = false;  // the checks of every output against the run's files, nothing written
};
const Case kCases[] = {
    {"big1", "3000 x 3000, 6 bands: 1 output", 0, 1},
    {"big9", "3000 x 3000, 6 bands: 9 outputs", 0, 3},
    {"sheets1", "1 sheet of 250 x 200: 1 output", 1, 1},
    {"sheets1000", "1000 sheets of 250 x 200: 1 output each", kSheets, 1},
    {"checks1000", "output checks: 1000 sheets x 361 pairs", kSheets, 19, true},
};

std::string Stats(const std::string& dir) { return rice::JoinPath(dir, "info_Merge.gsg"); }
std::string BigParcel(const std::string& dir) { return rice::JoinPath(dir, "big/shp/big.shp"); }
std::string SheetParcel(const std::string& dir, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "s%04d.shp", i);
    return rice::JoinPath(rice::JoinPath(dir, "sheets/shp"), name);
}

rice::LanImage Field(int icols, int irows, const std::vector<samples::SpectralClass>& classes) {
    samples::FieldImageSpec spec;
    spec.icols = icols;
    spec.irows = irows;
    spec.bands = kBands;
    spec.noDataWedge = 0.05;
    return samples::MakeFieldImage(spec, classes).image;
}

// The parcel files themselves are never read: the clips are already where the clipping puts
// them (every "shp" of the parcel path replaced by "lan").
bool Write(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (const char* sub : {"big/lan", "big/shp", "sheets/lan", "sheets/shp"})
        std::filesystem::create_directories(rice::JoinPath(dir, sub), ec);
    const auto classes = samples::MakeSpectralClasses(kBands, 10, 10, 7);
    if (!rice::WriteFileAtomic(Stats(dir), samples::ClassStatisticsText(classes))) return false;
    if (!rice::WriteLanImage(rice::JoinPath(dir, "big/lan/big.lan"), Field(3000, 3000, classes))) return false;
    const rice::LanImage sheet = Field(250, 200, classes);
    for (int i = 0; i < kSheets; ++i) {
        std::string clip = SheetParcel(dir, i);
        clip.replace(clip.find("/shp/"), 5, "/lan/");
        clip.replace(clip.size() - 3, 3, "lan");
        if (!rice::WriteLanImage(clip, sheet)) return false;
    }
    return true;
}

// The checks the grid command makes before it writes: every step's output against the run's
// inputs, its clips and the other steps' outputs. None is refused here.
bool Checks(rice::GridPlan plan) {
    const rice::RunInputs inputs({}, plan.parcels, {plan.statistics.front()});
    rice::RunWrites writes;
    for (const std::string& parcel : plan.parcels)
        writes.Record({rice::RunOutput::kClip, *rice::ClippedLanPath(parcel), parcel});
    const rice::GridStepList list(std::move(plan));
    const std::size_t refused = writes.Admit(list.size(), [&](std::size_t i) {
        rice::GridStep s = list[i];
        return rice::PlannedOutput{rice::RunOutput::kGridImage, std::move(s.output), std::move(s.parcel)};
    }, &inputs).size();
    return refused == 0;
}

int Run(const std::string& name, const std::string& dir) {
    for (const Case& c : kCases) {
        if (name != c.name) continue;
        rice::GridPlan plan;
        if (c.sheets == 0) {
            plan.parcels.push_back(BigParcel(dir));
        } else {
            for (int i = 0; i < c.sheets; ++i) plan.parcels.push_back(SheetParcel(dir, i));
        }
        plan.statistics.assign(plan.parcels.size(), Stats(dir));
        plan.lo1 = plan.lo2 = 0.1;
        plan.p = plan.q = c.pairs;
        if (c.checksOnly) return Checks(std::move(plan)) ? 0 : 1;
        rice::RecordingSink sink;
        const std::vector<rice::GridStep> steps = rice::GridSteps(plan);
        rice::RunGridSteps(steps, sink, {});
        for (const std::string& m : sink.messages) std::fprintf(stderr, "%s\n", m.c_str());
        return sink.messages.empty() ? 0 : 1;
    }
    std::fprintf(stderr, "bench_grid_memory: no case %s\n", name.c_str());
    return 2;
}

// Runs this program with `args` as a child; its peak resident memory in KiB, or -1.
long Child(const char* self, const std::vector<std::string>& args, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) return -1;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write") return Write(argv[2]) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "--run") return Run(argv[2], argv[3]);
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_grid_memory [FOLDER] | --write FOLDER | --run CASE FOLDER\n");
        return 2;
    }
    const std::string dir = argc == 2 ? std::string(argv[1])
                                      : (std::filesystem::temp_directory_path() / "rice-grid-memory").string();
    double seconds = 0;
    // The parent stays small: what a child's peak starts from is this process's size.
    if (Child(argv[0], {"--write", dir}, seconds) < 0) {
        std::fprintf(stderr, "bench_grid_memory: cannot write the inputs in %s\n", dir.c_str());
        return 1;
    }
    std::printf("%-45s %10s %8s\n", "threshold grid run", "peak (MiB)", "time (s)");
    int failed = 0;
    for (const Case& c : kCases) {
        const long kib = Child(argv[0], {"--run", c.name, dir}, seconds);
        if (kib < 0) {
            std::printf("%-45s %10s\n", c.what, "failed");
            ++failed;
            continue;
        }
        std::printf("%-45s %10.0f %8.2f\n", c.what, kib / 1024.0, seconds);
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return failed ? 1 : 0;
}
