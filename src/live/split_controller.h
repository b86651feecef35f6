#pragma once

namespace dvr {

// What a tile asks of the dialog that lays it out: selection by click, and the single-tile
// toggle by double click. Main_Dialog implements it (and so will the playback dialog).
class SplitController {
public:
  virtual ~SplitController() = default;

  virtual void setSelectChannel(int channel) = 0;
  virtual int getSplitMode() const = 0;
  virtual int getPrevSplitMode() const = 0;
  virtual int getGroupCount() const = 0;
  virtual int getPrevGroupCount() const = 0;
  virtual void setPrevGroupCount(int group) = 0;
  virtual bool setSplitMode(int mode, int channel, int group) = 0;
};

} // namespace dvr
