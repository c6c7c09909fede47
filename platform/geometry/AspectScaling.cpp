/*
 * Scales proportions to fit inside a box or cover it. The aspect rectangles come down to
 * aspectScaled, which combines a full-width and a full-height candidate; the size functions choose
 * by comparing heights.
 */
#include "AspectScaling.h"

namespace lustrava {

namespace {

CGRect aspectScaled(bool cover, double ratio, const CGRect &target)
{
    // Both candidates share origin and proportions, so one contains the other. Ratio 2 in 100 ×
    // 100 gives 100 × 50 and 200 × 100: the intersection fits, the union covers.
    const CGRect fullWidth = CGRectMake(0, 0, target.size.width, target.size.width / ratio);
    const CGRect fullHeight = CGRectMake(0, 0, ratio * target.size.height, target.size.height);
    return cover ? NSUnionRect(fullWidth, fullHeight) : NSIntersectionRect(fullWidth, fullHeight);
}

} // namespace

CGRect AspectScaledRect(bool cover, CGRect rect, CGRect target)
{
    return aspectScaled(cover, RoundToFloat(rect.size.width / rect.size.height), target);
}

CGRect AspectScaledRectForRatio(bool cover, float ratio, CGRect target)
{
    return aspectScaled(cover, double(ratio), target);
}

CGRect AspectScaledRectCentered(bool cover, CGRect rect, CGRect target)
{
    const CGRect r = AspectScaledRect(cover, rect, target);
    return NSOffsetRect(r, MidX(target) - MidX(r), MidY(target) - MidY(r));
}

CGRect RectWithSize(CGSize size)
{
    return CGRectMake(0, 0, size.width, size.height);
}

namespace NSImageExtensions {

CGSize scaledSizeToFitSize(CGSize size, CGSize box)
{
    const double w = size.width, h = size.height, W = box.width, H = box.height;
    if (w == h) {
        const double side = H < W ? H : W;
        return { side, side };
    }
    // The height at full width. 400 × 200 into 100 × 40 gives 50, too tall, so the result is 80 ×
    // 40.
    const double c = RoundToFloat(h / w) * W;
    if (c > H)
        return { H * RoundToFloat(w / h), H };
    return { W, c };
}

CGSize scaledSizeToCoverSize(CGSize size, CGSize box)
{
    const double w = size.width, h = size.height, W = box.width, H = box.height;
    // 400 × 200 over 100 × 80 gives 50, too low, so the result is 160 × 80.
    const double c = RoundToFloat(h / w) * W;
    if (H > c)
        return { RoundToFloat(w / h) * H, H };
    return { W, c };
}

} // namespace NSImageExtensions

} // namespace lustrava
