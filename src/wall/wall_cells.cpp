/*
 * Keeps one source per cell in a vector indexed by cell number, as long as the layout has cells.
 * Changes to single cells go through valid() and, where a source comes in, through sourceProblem()
 * or recorderKeyProblem(), so the queries can read m_cells without checking again. setLayout()
 * changes the layout and the length together, which keeps the two in step.
 */
#include "wall/wall_cells.h"

#include "protocol/recorder_session.h"

#include <algorithm>
#include <utility>

namespace dvr::wall {
namespace {

// source() returns a reference, so its empty answer needs an object that outlives the call.
const CellSource kNothing;

template <typename T> void sortUnique(std::vector<T> &items) {
  std::sort(items.begin(), items.end());
  // std::unique removes only equal neighbours, hence the sort before it.
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

} // namespace

WallCells::WallCells(const WallLayout &layout)
    : m_layout(layout), m_cells(static_cast<size_t>(layout.cellCount())) {}

const CellSource &WallCells::source(int cell) const {
  return valid(cell) ? m_cells[static_cast<size_t>(cell)] : kNothing;
}

bool WallCells::put(int cell, const CellSource &source) {
  if (!valid(cell) || sourceProblem(source) != nullptr)
    return false;
  m_cells[static_cast<size_t>(cell)] = source;
  return true;
}

int WallCells::putRecorder(int cell, const RecorderKey &recorder, int channelCount) {
  if (!valid(cell) || recorderKeyProblem(recorder) != nullptr || channelCount <= 0)
    return 0;
  // The smallest limit wins: 8 channels put at cell 7 of a 9-cell form give a room of 9 - 7 = 2,
  // so channels 0 and 1 fill cells 7 and 8.
  const int placed = std::min({channelCount, kMaxChannels, count() - cell});
  for (int channel = 0; channel < placed; ++channel)
    m_cells[static_cast<size_t>(cell) + static_cast<size_t>(channel)] =
        RecorderChannel{recorder, channel};
  return placed;
}

bool WallCells::swap(int a, int b) {
  if (!valid(a) || !valid(b))
    return false;
  std::swap(m_cells[static_cast<size_t>(a)], m_cells[static_cast<size_t>(b)]);
  return true;
}

bool WallCells::clear(int cell) {
  if (!valid(cell))
    return false;
  m_cells[static_cast<size_t>(cell)] = std::monostate{};
  return true;
}

LayoutChange WallCells::setLayout(const WallLayout &layout) {
  LayoutChange change;
  const int kept = layout.cellCount();
  // Must run before the resize, which destroys these sources. Going from 16 cells to 9 it looks at
  // cells 9 to 15; for a larger form it does not run at all.
  for (int cell = kept; cell < count(); ++cell) {
    const CellSource &source = m_cells[static_cast<size_t>(cell)];
    if (!isEmpty(source)) {
      change.droppedCells.push_back(cell);
      change.droppedSources.push_back(source);
    }
  }
  m_layout = layout;
  m_cells.resize(static_cast<size_t>(kept));
  return change;
}

std::vector<RecorderChannel> WallCells::shownChannels() const {
  std::vector<RecorderChannel> out;
  for (const CellSource &source : m_cells) {
    if (const auto *channel = std::get_if<RecorderChannel>(&source))
      out.push_back(*channel);
  }
  sortUnique(out);
  return out;
}

std::vector<RecorderKey> WallCells::recorders() const {
  std::vector<RecorderKey> out;
  for (const CellSource &source : m_cells) {
    if (const auto *channel = std::get_if<RecorderChannel>(&source))
      out.push_back(channel->recorder);
  }
  sortUnique(out);
  return out;
}

std::vector<int> WallCells::cellsNotInSiteList(const std::vector<RecorderKey> &siteKeys) const {
  std::vector<int> out;
  for (int cell = 0; cell < count(); ++cell) {
    // Null for empty and camera cells, which are therefore not reported.
    const auto *channel = std::get_if<RecorderChannel>(&m_cells[static_cast<size_t>(cell)]);
    if (channel != nullptr &&
        std::find(siteKeys.begin(), siteKeys.end(), channel->recorder) == siteKeys.end())
      out.push_back(cell);
  }
  return out;
}

} // namespace dvr::wall
