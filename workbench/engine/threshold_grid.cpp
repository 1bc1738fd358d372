#include "workbench/engine/threshold_grid.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "platform/core/files.h"
#include "platform/core/large_buffer.h"
#include "platform/core/parallel.h"
#include "platform/core/paths.h"
#include "workbench/engine/classifier.h"
#include "workbench/engine/clip.h"
#include "workbench/engine/lan_image.h"
#include "workbench/engine/text_fields.h"

namespace rice {
namespace {

// Grid indices are held in one byte: the dialog's grids have at most 19 values a side, and
// longer lists of values take the plain run.
constexpr std::uint8_t kNever = 0xFF;
constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

// Makes `buffer` hold at least `size` bytes, letting the old block go first so that the two
// are never held together.
void EnsureSize(LargeBuffer& buffer, std::size_t size) {
    if (buffer.size() >= size) return;
    buffer = LargeBuffer();
    buffer = LargeBuffer(size);
}

// The sorted distinct values of one threshold, and the index of each in the list.
struct GridValues {
    std::vector<double> v, u;
    std::uint8_t IndexV(double x) const { return Index(v, x); }
    std::uint8_t IndexU(double x) const { return Index(u, x); }
    static std::uint8_t Index(const std::vector<double>& values, double x) {
        return static_cast<std::uint8_t>(std::lower_bound(values.begin(), values.end(), x) - values.begin());
    }
};

// One clipped image classified once: bands 1 to 8 of every line, shared by all its outputs,
// and for each cell the first grid index whose threshold flags it: a cell gets 2 at the v
// index i when i >= firstV (V[i] > pBest), else 1 at the u index j when j >= firstU. The
// blocks are kept from image to image and grow only when an image needs more.
struct ClassifiedImage {
    std::uint64_t serial = 0;  // which image the blocks hold now
    LanHeaderBytes header{};   // of the outputs
    std::size_t icols = 0, irows = 0;
    LargeBuffer eight;  // per line 8 x icols: bands 1 to 8
    LargeBuffer first;  // per line icols of firstV, then icols of firstU
    const std::uint8_t* Eight(std::size_t r) const { return eight.data() + r * 8 * icols; }
    const std::uint8_t* First(std::size_t r) const { return first.data() + r * 2 * icols; }
};

// What keeps an image from being classified: the classifier's message for every step of it.
enum class ImageFailure { kNone, kInput, kRead, kStatistics, kOutput };

// Classifies the image of `step` into `c`. Checks in the classifier's order, so that each
// failure is the one a classification of the step would report. Throws std::bad_alloc when
// the image or its classification cannot be held. On kStatistics, `refusal` holds the messages.
ImageFailure Classify(const GridStep& step, const GridValues& values, int threads, ClassifiedImage& c,
                      std::vector<std::string>& refusal) {
    bool readError = false;
    std::optional<LanHeader> header = ReadLanHeader(step.input, nullptr, &readError);
    if (!header) return readError ? ImageFailure::kRead : ImageFailure::kInput;
    LoadedClassifier loaded = LoadClassifier(step.stats, header->nbands);
    if (!loaded.model) {
        refusal = std::move(loaded.refusal);
        return ImageFailure::kStatistics;
    }
    const ClassifierModel* model = &*loaded.model;
    LanHeader out = *header;
    out.nbands = 9;
    if (!LanHeaderIsReadable(out)) return ImageFailure::kOutput;
    // Its header was read: what the whole image cannot have now is the memory to hold it.
    std::optional<LanImage> image = ReadLanImage(step.input, nullptr, &readError);
    if (readError) return ImageFailure::kRead;
    if (!image) throw std::bad_alloc();
    c.header = EncodeLanHeader(out);
    c.icols = static_cast<std::size_t>(out.icols);
    c.irows = static_cast<std::size_t>(out.irows);
    EnsureSize(c.eight, c.irows * 8 * c.icols);
    EnsureSize(c.first, c.irows * 2 * c.icols);

    // No columns: nothing to classify, and no buffer to write into.
    ParallelFor(c.icols == 0 ? 0 : c.irows, static_cast<unsigned>(std::max(threads, 0)), [&]() -> std::function<void(std::size_t)> {
        auto lc = std::make_shared<LineClassification>();
        return [&, lc](std::size_t r) {
            std::uint8_t* line = c.eight.data() + r * 8 * c.icols;
            std::uint8_t* firstV = c.first.data() + r * 2 * c.icols;
            std::uint8_t* firstU = firstV + c.icols;
            ClassifyLineInto(*model, image->lines[r].data(), static_cast<int>(c.icols), line, *lc);
            for (std::size_t col = 0; col < c.icols; ++col) {
                if (line[col] == 0) {  // background: flag 0 at every pair
                    firstV[col] = firstU[col] = kNever;
                    continue;
                }
                double diff = lc->pRice[col] - lc->pNonrice[col];
                if (diff < 0) diff = -diff;
                firstV[col] = static_cast<std::uint8_t>(
                    std::upper_bound(values.v.begin(), values.v.end(), lc->pBest[col]) - values.v.begin());
                firstU[col] = static_cast<std::uint8_t>(
                    std::upper_bound(values.u.begin(), values.u.end(), diff) - values.u.begin());
            }
        };
    });
    return ImageFailure::kNone;
}

// A writing thread's piece: up to `lines` whole output lines. It remembers which lines of
// which image it holds bands 1 to 8 of, so that an image of one piece has them copied in once
// per thread, not once per output.
struct Piece {
    LargeBuffer bytes;
    std::size_t lines = 0;
    std::uint64_t serial = 0;  // 0: holds nothing
    std::size_t from = 0, count = 0;
};

// Writes one output of a classified image, piece after piece, through the one writer: the
// file appears whole or not at all. Returns the message of a failure, or "".
std::string WriteOutput(const ClassifiedImage& c, std::uint8_t vi, std::uint8_t ui,
                        const std::string& path, Piece& piece) {
    StreamingFileWriter file;
    if (!file.Open(path)) return OutputFailedMessage(path);
    file.Write(c.header.data(), c.header.size());
    const std::size_t cols = c.icols, line = 9 * cols;
    for (std::size_t from = 0; from < c.irows && cols > 0; from += piece.lines) {
        const std::size_t count = std::min(piece.lines, c.irows - from);
        std::uint8_t* const cells = piece.bytes.data();
        if (piece.serial != c.serial || piece.from != from || piece.count != count) {
            for (std::size_t r = 0; r < count; ++r) std::memcpy(cells + r * line, c.Eight(from + r), 8 * cols);
            piece.serial = c.serial;
            piece.from = from;
            piece.count = count;
        }
        // Without branches and with the sizes held locally (a byte store may alias anything),
        // so the loop runs in vectors.
        for (std::size_t r = 0; r < count; ++r) {
            std::uint8_t* flag = cells + r * line + 8 * cols;
            const std::uint8_t* fv = c.First(from + r);
            const std::uint8_t* fu = fv + cols;
            for (std::size_t col = 0; col < cols; ++col) {
                const unsigned two = vi >= fv[col], one = ui >= fu[col];
                flag[col] = static_cast<std::uint8_t>((two << 1) | (one & ~two));
            }
        }
        if (!file.Write(cells, count * line)) break;
    }
    if (!file.Commit()) return OutputFailedMessage(path);
    return {};
}

// Step i, from a list or made into `scratch`: the hooks get the list's own steps.
using StepRef = std::function<const GridStep&(std::size_t, GridStep& scratch)>;

// True for what a lack of memory throws: a failed allocation, or a thread that could not be
// started (its stack is memory too).
bool IsLackOfMemory(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    return system && system->code() == std::errc::resource_unavailable_try_again;
}

// The parcel file an out-of-memory message names.
const std::string& ParcelOf(const GridStep& s) { return s.parcel.empty() ? s.input : s.parcel; }

// One step as the plain run makes it: its refusal, or one full classification.
void RunPlainStep(const GridStep& s, MessageSink& sink, int threads) {
    if (!s.refusal.empty()) return sink.ShowMessage(s.refusal);
    try {
        ClassifyMaximumLikelihood(s.input, s.stats, s.output, s.v, s.u, sink, ClassifyOptions{threads, 0});
    } catch (const std::exception& e) {
        if (!IsLackOfMemory(e)) throw;
        sink.ShowMessage(OutOfMemoryMessage(ParcelOf(s)));
    }
}

// The fast run, once its steps are admitted: the images one after the other, in the order
// they are first met.
class FastRun {
public:
    FastRun(const StepRef& step, const GridRunOptions& options) : step_(step), options_(options) {}

    // Takes admitted step i (the steps come in order).
    void Add(std::size_t i, const GridStep& s) {
        if (!s.refusal.empty()) {
            imageOf_.push_back(kRefused);
            said_.emplace_back(i, s.refusal);
            return;
        }
        auto [it, added] = index_.try_emplace({s.input, s.stats}, static_cast<std::uint32_t>(images_.size()));
        if (added) images_.push_back(Image{i, 0, 0});
        imageOf_.push_back(it->second);
        AddValue(values_.v, s.v);
        AddValue(values_.u, s.u);
    }

    // Writes every image's outputs and shows the messages in step order.
    void Finish(MessageSink& sink) {
        if (values_.v.size() >= kNever || values_.u.size() >= kNever) {
            // Too many values for the indices: the steps as the plain run makes them.
            GridStep scratch;
            for (std::size_t i = 0; i < imageOf_.size(); ++i) RunPlainStep(step_(i, scratch), sink, options_.threads);
            return;
        }
        Order();
        try {
            for (std::uint32_t k = 0; k < images_.size(); ++k) RunImage(k);
        } catch (...) {
            Say(sink);  // what the images before said stays said
            throw;
        }
        Say(sink);
    }

private:
    static constexpr std::uint32_t kRefused = 0xFFFFFFFF;
    struct Image {
        std::size_t firstStep;
        std::size_t from, to;  // its steps in order_
    };

    void Say(MessageSink& sink) {
        std::stable_sort(said_.begin(), said_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [i, message] : said_) sink.ShowMessage(message);
        said_.clear();
    }

    // Keeps the values sorted and distinct; past kNever of them the plain run takes over.
    static void AddValue(std::vector<double>& values, double x) {
        auto at = std::lower_bound(values.begin(), values.end(), x);
        if ((at == values.end() || *at != x) && values.size() < kNever) values.insert(at, x);
    }

    // The steps of each image together, in step order within each (a counting sort).
    void Order() {
        for (std::uint32_t k : imageOf_)
            if (k != kRefused) ++images_[k].to;
        std::size_t at = 0;
        for (Image& image : images_) {
            image.from = at;
            at += image.to;
            image.to = image.from;
        }
        order_.resize(at);
        for (std::size_t i = 0; i < imageOf_.size(); ++i)
            if (imageOf_[i] != kRefused) order_[images_[imageOf_[i]].to++] = static_cast<std::uint32_t>(i);
    }

    void RunImage(std::uint32_t k) {
        const Image& image = images_[k];
        GridStep scratch;
        const std::size_t n = image.to - image.from;
        std::vector<std::string> said;
        std::vector<char> done;
        try {
            said.resize(n);
            done.resize(n, 0);
            const GridStep first = step_(image.firstStep, scratch);
            classified_.serial = 0;  // the blocks are about to hold another image
            std::vector<std::string> refusal;
            const ImageFailure failure = Classify(first, values_, options_.threads, classified_, refusal);
            if (failure != ImageFailure::kNone) {
                for (std::size_t j = 0; j < n; ++j) {
                    const std::size_t i = order_[image.from + j];
                    if (failure == ImageFailure::kStatistics)
                        for (const std::string& m : refusal) said_.emplace_back(i, m);
                    else
                        said_.emplace_back(i, failure == ImageFailure::kInput ? std::string("錯誤類型0001")
                                              : failure == ImageFailure::kRead ? CannotReadFileMessage(first.input)
                                                                               : OutputFailedMessage(step_(i, scratch).output));
                }
                return;
            }
            classified_.serial = ++serial_;
            WriteOutputs(image, said, done);
        } catch (const std::exception& e) {
            if (!IsLackOfMemory(e)) throw;
            // Let every block go, so the next image starts from nothing held.
            classified_ = ClassifiedImage();
            pieces_.clear();
            // The first output not written says it, at its place among the messages.
            std::size_t j = 0;
            while (j < done.size() && done[j]) ++j;
            if (j < n) said_.emplace_back(order_[image.from + j], OutOfMemoryMessage(ParcelOf(step_(image.firstStep, scratch))));
        }
        for (std::size_t j = 0; j < said.size(); ++j)
            if (!said[j].empty()) said_.emplace_back(order_[image.from + j], std::move(said[j]));
    }

    // Every output of the classified image, several at a time. The pieces are had before the
    // first output starts, so a lack of memory stops the image before anything of it is written.
    void WriteOutputs(const Image& image, std::vector<std::string>& said, std::vector<char>& done) {
        const std::size_t n = image.to - image.from;
        const unsigned threads = ThreadCount(static_cast<unsigned>(std::max(options_.threads, 0)), n);
        const std::size_t line = 9 * classified_.icols;
        const std::size_t budget = options_.pieceBytes > 0 ? options_.pieceBytes : kPieceBytes;
        const std::size_t lines = std::clamp<std::size_t>(line == 0 ? 1 : budget / line, 1,
                                                          std::max<std::size_t>(classified_.irows, 1));
        pieces_.resize(std::max<std::size_t>(pieces_.size(), threads));
        for (Piece& p : pieces_) {
            if (p.bytes.size() < lines * line || p.lines != lines) p.serial = 0;
            EnsureSize(p.bytes, lines * line);
            p.lines = lines;
        }
        // The steps are made here, on one thread, whatever makes them.
        struct Output {
            std::string path;
            std::uint8_t vi, ui;
        };
        std::vector<Output> outputs;
        outputs.reserve(n);
        GridStep scratch;
        for (std::size_t j = 0; j < n; ++j) {
            const GridStep& s = step_(order_[image.from + j], scratch);
            outputs.push_back({s.output, values_.IndexV(s.v), values_.IndexU(s.u)});
        }
        std::atomic<std::size_t> nextPiece{0};
        ParallelFor(n, threads, [&]() -> std::function<void(std::size_t)> {
            Piece* piece = &pieces_[nextPiece.fetch_add(1)];  // one per thread: ParallelFor starts at most `threads`
            return [&, piece](std::size_t j) {
                said[j] = WriteOutput(classified_, outputs[j].vi, outputs[j].ui, outputs[j].path, *piece);
                done[j] = 1;
            };
        });
    }

    const StepRef& step_;
    const GridRunOptions& options_;
    GridValues values_;
    std::map<std::pair<std::string, std::string>, std::uint32_t> index_;  // (input, statistics)
    std::vector<Image> images_;
    std::vector<std::uint32_t> imageOf_;  // per admitted step: its image, or kRefused
    std::vector<std::uint32_t> order_;
    std::vector<std::pair<std::size_t, std::string>> said_;  // messages by step
    ClassifiedImage classified_;
    std::uint64_t serial_ = 0;
    std::vector<Piece> pieces_;
};

}  // namespace

int ThresholdGridCount(double lo, double hi) {
    double steps = (10 * hi - 10 * lo) * 2 + 1;
    return steps < 0 ? 0 : static_cast<int>(steps);
}

double ThresholdGridValue(double lo, int k) { return k * 0.05 + lo; }

std::string ThresholdSuffix(double v, double u) {
    std::string s = "_";
    s += FixedText(v, 2);
    s += '_';
    s += FixedText(u, 2);
    return s;
}

std::string GridOutputPath(const std::string& parcelPath, double v, double u) {
    size_t dot = parcelPath.rfind('.');
    std::string stem = dot == std::string::npos ? parcelPath : parcelPath.substr(0, dot);
    return stem + ThresholdSuffix(v, u) + ".lan";
}

GridStepList::GridStepList(GridPlan plan) : plan_(std::move(plan)) {
    for (std::size_t i = 0; i < plan_.parcels.size(); ++i)
        if (ClippedLanPath(plan_.parcels[i])) clipped_.push_back(i);
    pairs_ = plan_.p > 0 && plan_.q > 0 ? plan_.p * plan_.q : 0;
}

GridStep GridStepList::operator[](std::size_t i) const {
    const std::size_t pair = i / clipped_.size(), parcel = clipped_[i % clipped_.size()];
    const double v = ThresholdGridValue(plan_.lo1, static_cast<int>(pair / static_cast<std::size_t>(plan_.q)));
    const double u = ThresholdGridValue(plan_.lo2, static_cast<int>(pair % static_cast<std::size_t>(plan_.q)));
    const std::string& path = plan_.parcels[parcel];
    GridStep step;
    step.input = *ClippedLanPath(path);
    step.stats = parcel < plan_.statistics.size() ? plan_.statistics[parcel] : std::string();
    step.output = GridOutputPath(path, v, u);
    step.v = v;
    step.u = u;
    step.parcel = path;
    return step;
}

std::vector<GridStep> GridSteps(const GridPlan& plan) {
    const GridStepList list(plan);
    std::vector<GridStep> steps;
    steps.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) steps.push_back(list[i]);
    return steps;
}

namespace {

std::size_t RunSteps(std::size_t count, const StepRef& step, MessageSink& sink, const GridHooks& hooks,
                     const GridRunOptions& options) {
    auto admit = [&](const GridStep& s) {
        if (hooks.record) hooks.record(s);
        return !hooks.canRun || hooks.canRun(s);
    };
    GridStep scratch;
    if (!options.fast) {
        for (std::size_t i = 0; i < count; ++i) {
            const GridStep& s = step(i, scratch);
            if (!admit(s)) return i;
            RunPlainStep(s, sink, options.threads);
        }
        return count;
    }
    // Admit the steps in order, as the plain run would before each, up to a refusal; the
    // images are classified afterwards, in the order first met.
    FastRun run(step, options);
    std::size_t admitted = 0;
    for (; admitted < count; ++admitted) {
        const GridStep& s = step(admitted, scratch);
        if (!admit(s)) break;
        run.Add(admitted, s);
    }
    run.Finish(sink);
    return admitted;
}

}  // namespace

std::size_t RunGridSteps(std::size_t count, const GridStepAt& step, MessageSink& sink,
                         const GridHooks& hooks, const GridRunOptions& options) {
    return RunSteps(count, [&](std::size_t i, GridStep& scratch) -> const GridStep& { return scratch = step(i); },
                    sink, hooks, options);
}

std::size_t RunGridSteps(const std::vector<GridStep>& steps, MessageSink& sink,
                         const GridHooks& hooks, const GridRunOptions& options) {
    return RunSteps(steps.size(), [&](std::size_t i, GridStep&) -> const GridStep& { return steps[i]; },
                    sink, hooks, options);
}

}  // namespace rice
