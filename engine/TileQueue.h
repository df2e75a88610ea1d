// The ordered hand-out of a banded drawing's work: the bands' tiles in order, within a number of bands in flight,
// and the pieces of the file, each once the bands it is made of are drawn, within a number of pieces ahead of the
// one written next.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace engine {

struct TilePlan {
    // The bands, in the order they are drawn, and the tiles each is cut into.
    int bands = 0;
    int tilesPerBand = 0;
    // The bands that hold a slot at once: band b takes slot b % slots, once band b - slots has no piece left to
    // write.
    int slots = 1;
    // For each piece, in the order of writing, the bands its rows come from.
    std::vector<std::vector<int>> pieceBands;
    // The pieces taken ahead of the one written next, at most.
    int piecesAhead = 1;
};

struct TileJob {
    int band = 0;
    int tile = 0;
};

struct PieceJob {
    int piece = 0;
};

using DrawingJob = std::variant<TileJob, PieceJob>;

// Shared by the drawing threads under one lock, taken once a job: a job is counted and the next one taken in one
// step. Pieces go first, so that the writer never waits on a drawing that could wait.
class TileQueue {
public:
    explicit TileQueue(TilePlan plan);

    // Counts the job a helper did, if any, and gives it the next, waiting for one; none once the drawing is over.
    [[nodiscard]] std::optional<DrawingJob> next(const std::optional<DrawingJob>& done);
    // The next job without waiting: for the writing thread while it waits for a piece.
    [[nodiscard]] std::optional<DrawingJob> tryNext(const std::optional<DrawingJob>& done);
    // Counts a job of the writing thread's.
    void finish(const DrawingJob& done);
    // Waits, at most for the interval, until that piece is encoded; true once it is. A drawing thread's failure comes
    // out here.
    [[nodiscard]] bool waitForPiece(int piece, std::chrono::milliseconds interval);
    // The piece is written: its bands without another piece to write free their slots.
    void written(int piece);

    void fail(std::exception_ptr failure);
    void stop();

    [[nodiscard]] const TilePlan& plan() const noexcept { return plan_; }

private:
    void countLocked(const DrawingJob& done);
    [[nodiscard]] std::optional<DrawingJob> takeLocked();
    [[nodiscard]] bool bandMayStart(int band) const noexcept;
    [[nodiscard]] bool pieceReady(int piece) const noexcept;

    TilePlan plan_;
    // For each band the last piece that reads it, and whether its slot is free again.
    std::vector<int> lastPiece_;
    std::vector<bool> released_;
    std::vector<int> tilesLeft_;
    enum class PieceState { waiting, taken, encoded };
    std::vector<PieceState> pieces_;
    std::mutex mutex_;
    // Helpers wait for work or the end; the writing thread waits for the piece it writes next.
    std::condition_variable helpers_;
    std::condition_variable writer_;
    int nextTile_ = 0;
    // The first piece not taken yet, and the piece written next.
    int firstWaiting_ = 0;
    int nextWritten_ = 0;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace engine
