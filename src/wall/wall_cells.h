#pragma once

#include "wall/cell_source.h"
#include "wall/wall_layout.h"

#include <vector>

namespace dvr::wall {

// The text a cell shows when its recorder has left the site list.
inline constexpr char kNotInSiteList[] = "not in the site list";

// What a form change cost: the cells that held something and lie past the new form's end.
struct LayoutChange {
  std::vector<int> droppedCells; // their indexes in the old form, ascending
  std::vector<CellSource> droppedSources;
  bool lostAny() const { return !droppedCells.empty(); }
};

// What each cell of a wall shows, in the wall's form. Every cell holds a valid source or nothing:
// the operations refuse a cell outside the form and a source that could not be shown.
class WallCells {
public:
  WallCells() : WallCells(WallLayout()) {}
  explicit WallCells(const WallLayout &layout);

  const WallLayout &layout() const { return m_layout; }
  int count() const { return static_cast<int>(m_cells.size()); }
  // Nothing for a cell outside the form.
  const CellSource &source(int cell) const;

  // Puts `source` in `cell`, replacing what was there. False (and no change) for a cell outside
  // the form or a source with a problem (sourceProblem).
  bool put(int cell, const CellSource &source);

  // Puts the recorder's channels 1..channelCount (indexes 0..channelCount - 1) into `cell` and
  // the cells after it, one channel each, replacing what they held and stopping at the last cell.
  // Returns how many channels were placed: 0 when the cell or the recorder is invalid, fewer than
  // channelCount when the form ran out. Counts above 16 are taken as 16.
  int putRecorder(int cell, const RecorderKey &recorder, int channelCount);

  // Exchanges two cells (a cell with itself is a valid no-op). False for a cell outside the form.
  bool swap(int a, int b);

  // Empties a cell. False for a cell outside the form.
  bool clear(int cell);

  // Changes the form, keeping every cell whose index the new form still has; the cells past its
  // end are dropped, and the ones of them that held something are reported.
  LayoutChange setLayout(const WallLayout &layout);

  // The distinct recorder channels on the wall, sorted: what the wall subscribes to.
  std::vector<RecorderChannel> shownChannels() const;
  // The distinct recorders on the wall, sorted.
  std::vector<RecorderKey> recorders() const;

  // The cells (ascending) whose recorder is none of `siteKeys`: they show kNotInSiteList.
  std::vector<int> cellsNotInSiteList(const std::vector<RecorderKey> &siteKeys) const;

  bool operator==(const WallCells &) const = default;

private:
  bool valid(int cell) const { return cell >= 0 && cell < count(); }

  WallLayout m_layout;
  std::vector<CellSource> m_cells; // one per cell of m_layout
};

} // namespace dvr::wall
