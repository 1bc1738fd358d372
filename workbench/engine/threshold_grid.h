#pragma once
// The threshold grid: both classification thresholds swept in steps of 0.05, one classified
// image per parcel file and threshold pair, written beside the parcel file.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/message_sink.h"

namespace rice {

// Values from lo to hi in steps of 0.05: integer part of (10 hi - 10 lo) x 2 + 1.
int ThresholdGridCount(double lo, double hi);
// k x 0.05 + lo.
double ThresholdGridValue(double lo, int k);
// "_%1.2f_%1.2f" of the pair.
std::string ThresholdSuffix(double v, double u);
// The parcel path up to its last ".", the pair's suffix, ".lan".
std::string GridOutputPath(const std::string& parcelPath, double v, double u);

struct GridStep {
    std::string input;   // the parcel file's clipped image
    std::string stats;   // its merge-info path
    std::string output;  // GridOutputPath
    double v = 0;
    double u = 0;
    std::string parcel = {};   // the parcel file (named when its image cannot be held; empty: input)
    std::string refusal = {};  // not empty: the step writes nothing and shows this instead
};

struct GridPlan {
    std::vector<std::string> parcels;    // parcel shapefile paths, list order
    std::vector<std::string> statistics; // merge-info path of each parcel file
    double lo1 = 0, lo2 = 0;
    int p = 0, q = 0;  // grid sizes of the first and the second threshold
};

// The steps of a plan in run order, first threshold outermost, parcel files innermost, each
// made when asked for: a county's sheets over the full grid make hundreds of thousands. Parcel
// files whose path holds no lower-case "shp" have no clipped image of their own and are left out.
class GridStepList {
public:
    explicit GridStepList(GridPlan plan);
    std::size_t size() const { return clipped_.size() * static_cast<std::size_t>(pairs_); }
    GridStep operator[](std::size_t i) const;

private:
    GridPlan plan_;
    std::vector<std::size_t> clipped_;  // the parcel files that have a clipped image
    int pairs_ = 0;
};

// Every step of GridStepList, in one list.
std::vector<GridStep> GridSteps(const GridPlan& plan);

struct GridRunOptions {
    // true: each clipped image is classified once and only the flag band is derived per
    // pair; false: the plain run, one full classification per step (the reference).
    bool fast = true;
    int threads = 0;  // 0: all cores
    // Bytes of whole output lines each writing thread builds and writes at a time (at least
    // one line); 0: 4 MiB.
    std::size_t pieceBytes = 0;
};

struct GridHooks {
    std::function<void(const GridStep&)> record;  // before each step
    std::function<bool(const GridStep&)> canRun;  // false: the run stops before this step
};

// Step i of a run of `count` steps, the same each time it is asked for.
using GridStepAt = std::function<GridStep(std::size_t)>;

// Classifies the steps in order, with the classifier's messages in the order one
// classification per step would show them. Returns the index of the step at which canRun
// stopped the run (every earlier step is then written), or the step count. The fast path
// admits the steps first, then takes the images one at a time: classifies it once, writes all
// its outputs (several at a time, each in pieces) and lets it go before the next, so its memory
// is one image's whatever the number of steps, images and threads. What is on disk when it
// returns is the plain run's, as long as no output lands on a run's input or is written by two
// images (the caller refuses those steps).
std::size_t RunGridSteps(std::size_t count, const GridStepAt& step, MessageSink& sink,
                         const GridHooks& hooks, const GridRunOptions& options = {});
std::size_t RunGridSteps(const std::vector<GridStep>& steps, MessageSink& sink,
                         const GridHooks& hooks, const GridRunOptions& options = {});

}  // namespace rice
