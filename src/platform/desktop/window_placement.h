#pragma once
// Where the shell puts a window on its screen. The notch stays above every window at the top centre of the screen,
// so a window opened under it loses its title and the buttons along its top: every other window keeps below the
// band the collapsed notch holds there and inside the work area (the screen less the desktop's panels), its
// window manager's frame included. A window asking for more room than that is made smaller and its page scrolls.

namespace voro::platform::desktop {

// In logical pixels.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const Area&, const Area&) = default;
};

struct Extent {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const Extent&, const Extent&) = default;
};

struct Corner {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const Corner&, const Corner&) = default;
};

struct Room {
  Area work_area;  // where a window is centred
  Area free;       // what it may cover
  friend constexpr bool operator==(const Room&, const Room&) = default;
};

// The room of a window on a screen with this geometry and work area (an empty work area stands for the whole
// screen). The notch, which holds the band, may cover all of the work area.
Room window_room(Area screen, Area work_area, bool holds_band);

// The largest part of `asked` whose frame (the size and what the window manager's `frame` adds) fits the room;
// at least 1 by 1.
Extent fit_size(Extent asked, Extent frame, const Room& room);

// The top-left corner nearest `corner` that keeps a frame of this size in the free room (its top-left part, when
// the frame is larger).
Corner inside(Corner corner, Extent frame_size, const Room& room);

// The top-left corner of a frame of this size centred on the work area, moved inside the free room.
Corner centred(Extent frame_size, const Room& room);

}  // namespace voro::platform::desktop
