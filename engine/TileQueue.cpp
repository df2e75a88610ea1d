// The ordered hand-out of a banded drawing's tiles and pieces.
#include "engine/TileQueue.h"

#include <algorithm>
#include <utility>

namespace engine {

TileQueue::TileQueue(TilePlan plan)
    : plan_(std::move(plan)),
      lastPiece_(static_cast<std::size_t>(plan_.bands), -1),
      released_(static_cast<std::size_t>(plan_.bands), false),
      tilesLeft_(static_cast<std::size_t>(plan_.bands), plan_.tilesPerBand),
      pieces_(plan_.pieceBands.size(), PieceState::waiting) {
    for (std::size_t piece = 0; piece < plan_.pieceBands.size(); ++piece) {
        for (const int band : plan_.pieceBands[piece]) {
            int& last = lastPiece_[static_cast<std::size_t>(band)];
            last = std::max(last, static_cast<int>(piece));
        }
    }
}

std::optional<DrawingJob> TileQueue::next(const std::optional<DrawingJob>& done) {
    std::unique_lock lock(mutex_);
    if (done) {
        countLocked(*done);
    }
    std::optional<DrawingJob> job;
    helpers_.wait(lock, [&] {
        job = stopped_ ? std::nullopt : takeLocked();
        return stopped_ || job ||
               (nextTile_ == plan_.bands * plan_.tilesPerBand && firstWaiting_ == static_cast<int>(pieces_.size()));
    });
    return job;
}

std::optional<DrawingJob> TileQueue::tryNext(const std::optional<DrawingJob>& done) {
    const std::lock_guard lock(mutex_);
    if (done) {
        countLocked(*done);
    }
    return stopped_ ? std::nullopt : takeLocked();
}

void TileQueue::finish(const DrawingJob& done) {
    const std::lock_guard lock(mutex_);
    countLocked(done);
}

bool TileQueue::waitForPiece(int piece, std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    const auto encoded = [&] { return failure_ || pieces_[static_cast<std::size_t>(piece)] == PieceState::encoded; };
    writer_.wait_for(lock, interval, encoded);
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return encoded();
}

void TileQueue::written(int piece) {
    {
        const std::lock_guard lock(mutex_);
        nextWritten_ = piece + 1;
        for (const int band : plan_.pieceBands[static_cast<std::size_t>(piece)]) {
            if (lastPiece_[static_cast<std::size_t>(band)] == piece) {
                released_[static_cast<std::size_t>(band)] = true;
            }
        }
    }
    helpers_.notify_all();
}

void TileQueue::fail(std::exception_ptr failure) {
    {
        const std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = std::move(failure);
        }
        stopped_ = true;
    }
    helpers_.notify_all();
    writer_.notify_all();
}

void TileQueue::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    helpers_.notify_all();
}

void TileQueue::countLocked(const DrawingJob& done) {
    if (const auto* tile = std::get_if<TileJob>(&done)) {
        if (--tilesLeft_[static_cast<std::size_t>(tile->band)] == 0) {
            // Its pieces may be ready now, for whichever thread looks first.
            helpers_.notify_all();
        }
        return;
    }
    pieces_[static_cast<std::size_t>(std::get<PieceJob>(done).piece)] = PieceState::encoded;
    writer_.notify_all();
}

std::optional<DrawingJob> TileQueue::takeLocked() {
    const int pieceCount = static_cast<int>(pieces_.size());
    while (firstWaiting_ < pieceCount && pieces_[static_cast<std::size_t>(firstWaiting_)] != PieceState::waiting) {
        ++firstWaiting_;
    }
    const int ahead = std::min(pieceCount, nextWritten_ + plan_.piecesAhead);
    for (int piece = firstWaiting_; piece < ahead; ++piece) {
        if (pieces_[static_cast<std::size_t>(piece)] == PieceState::waiting && pieceReady(piece)) {
            pieces_[static_cast<std::size_t>(piece)] = PieceState::taken;
            return PieceJob{piece};
        }
    }
    if (nextTile_ < plan_.bands * plan_.tilesPerBand) {
        const int band = nextTile_ / plan_.tilesPerBand;
        if (nextTile_ % plan_.tilesPerBand != 0 || bandMayStart(band)) {
            const int tile = nextTile_ % plan_.tilesPerBand;
            ++nextTile_;
            return TileJob{band, tile};
        }
    }
    return std::nullopt;
}

bool TileQueue::bandMayStart(int band) const noexcept {
    return band < plan_.slots || released_[static_cast<std::size_t>(band - plan_.slots)];
}

bool TileQueue::pieceReady(int piece) const noexcept {
    const auto& bands = plan_.pieceBands[static_cast<std::size_t>(piece)];
    return std::all_of(bands.begin(), bands.end(),
                       [this](int band) { return tilesLeft_[static_cast<std::size_t>(band)] == 0; });
}

}  // namespace engine
