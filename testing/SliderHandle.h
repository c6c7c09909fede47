/*
 * Copies the slider's public state into a style option and asks the slider's own style for the
 * handle's rectangle, whose centre is in the slider's coordinates.
 */
#pragma once

#include <QPoint>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace lustrava::testing {

// Where the slider's handle is drawn now, as the slider itself lays it out.
inline QPoint handleCentre(const QSlider &slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    // Needs the direction that initFrom set. A vertical slider counts as upside down unless
    // inverted, which puts its minimum at the bottom; in a horizontal one, inversion and
    // right-to-left layout cancel out.
    option.upsideDown = slider.orientation() == Qt::Horizontal
        ? slider.invertedAppearance() != (option.direction == Qt::RightToLeft)
        : !slider.invertedAppearance();
    // Added to the state flags initFrom has already filled in.
    if (slider.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
}

} // namespace lustrava::testing
