#pragma once

namespace lunveris::demo {

struct DemoWork;

/// The demo vendor's long work: original demonstration prose (not a published text) in English and
/// German, five chapters of several screens each with section headings and figures, long enough to
/// scroll, restore a position and use the table of contents.
DemoWork demoLongWork();

} // namespace lunveris::demo
