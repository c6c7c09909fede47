#pragma once

namespace lustrava {

// While it lives, the application shows the busy cursor. Made before long work on the main thread:
// it lets the window repaint first, so a closed sheet is gone and the cursor shows at once.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace lustrava
