#pragma once

namespace lustrava {

// What the mouse does in the image viewer.
enum class ToolMode {
    Move, // dragging pans
    Select, // rubber-band selection; Escape clears it
    Crop, // rubber band, then Return or a double click crops the shown picture
    Rotate, // dragging turns the shown picture about its centre; Shift snaps to 15 degrees
    Annotate, // freehand strokes in the annotation colour
};

} // namespace lustrava
