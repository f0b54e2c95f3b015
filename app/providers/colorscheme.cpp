// Ported from material-color-utilities (Apache-2.0, Google LLC): CAM16, HCT solver,
// tonal palettes and the tonal-spot scheme tones.
#include "providers/colorscheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Holds linear RGB (a red, b green, c blue) or, on the other side of the matrices below, scaled
// cone responses.
struct Vec3
{
    double a;
    double b;
    double c;
};

// Matrix times column vector: each result is the dot product of v with one row of m, so a
// transposed table would give wrong colours.
Vec3 multiply(Vec3 v, const double (&m)[3][3])
{
    return {v.a * m[0][0] + v.b * m[0][1] + v.c * m[0][2],
            v.a * m[1][0] + v.b * m[1][1] + v.c * m[1][2],
            v.a * m[2][0] + v.b * m[2][1] + v.c * m[2][2]};
}

// pow returns NaN for a negative base with a fractional exponent, so callers raise the absolute
// value and restore the sign with this.
double signum(double x)
{
    return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0);
}

// fmod keeps the sign of its input: -30 stays -30 and needs the extra turn to become 330, while
// 400 becomes 40.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// sRGB channel 0..255 to linear 0..100.
double linearized(double channel)
{
    // Near black the curve is a straight line: channel 10 (0.0392) takes it and gives about 0.304,
    // channel 11 (0.0431) takes the power branch.
    const double normalized = channel / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                     : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear 0..100 to sRGB 0..255, unrounded.
double trueDelinearized(double component)
{
    const double normalized = component / 100.0;
    const double value = normalized <= 0.0031308 ? normalized * 12.92
                                                 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

// The clamp absorbs values a little outside 0..100, such as the 100.01 that findResultByJ still
// accepts.
int delinearized(double component)
{
    return std::clamp(static_cast<int>(std::round(trueDelinearized(component))), 0, 255);
}

// qRgb sets alpha to 255, so no real colour equals 0; findResultByJ relies on this to return 0 for
// "no result".
QRgb argbFromLinrgb(Vec3 linrgb)
{
    return qRgb(delinearized(linrgb.a), delinearized(linrgb.b), delinearized(linrgb.c));
}

// Lightness L* to luminance Y, 0..100. L* 50 gives (66 / 116)^3 * 100, about 18.42; the cube and
// the line meet at L* 8, Y about 0.886.
double yFromLstar(double lstar)
{
    if (lstar > 8.0) {
        const double cubeRoot = (lstar + 16.0) / 116.0;
        return cubeRoot * cubeRoot * cubeRoot * 100.0;
    }
    return lstar / (24389.0 / 27.0) * 100.0;
}

// Inverse of yFromLstar for a colour. Y is scaled to 0..1 first, because the branch point 216 /
// 24389 is on that scale.
double lstarFromArgb(QRgb argb)
{
    const double y = (0.2126 * linearized(qRed(argb)) + 0.7152 * linearized(qGreen(argb))
                      + 0.0722 * linearized(qBlue(argb)))
                     / 100.0;
    return y <= 216.0 / 24389.0 ? 24389.0 / 27.0 * y : 116.0 * std::cbrt(y) - 16.0;
}

QRgb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return qRgb(component, component, component);
}

// The standard CAM16 viewing conditions: D65 white, 50 L* grey background, average
// surround, adapting luminance of that background at 200 lux.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    std::array<double, 3> rgbD;
};

// Built on the first call and shared afterwards by camOf and findResultByJ, which must use the
// same conditions to be inverses of each other.
const ViewingConditions &defaultViewingConditions()
{
    static const ViewingConditions vc = [] {
        constexpr double white[3] = {95.047, 100.0, 108.883};
        const double adaptingLuminance = 200.0 / pi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const double rgbW[3] = {
            0.401288 * white[0] + 0.650173 * white[1] - 0.051461 * white[2],
            -0.250268 * white[0] + 1.204414 * white[1] + 0.045854 * white[2],
            -0.002079 * white[0] + 0.048952 * white[1] + 0.953127 * white[2],
        };
        const auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
        // With surround 2.0, f is 1.0 and c becomes the upper end of the first range, 0.69.
        const double f = 0.8 + surround / 10.0;
        const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0)
                                  : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        // Degree of adaptation, about 0.845 here. At 1 the rgbD factors would bring each cone
        // response of white to 100; at 0 they would change nothing.
        const double d = std::clamp(
            f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
        const std::array<double, 3> rgbD = {d * (100.0 / rgbW[0]) + 1.0 - d,
                                            d * (100.0 / rgbW[1]) + 1.0 - d,
                                            d * (100.0 / rgbW[2]) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4f = 1.0 - k4;
        // k4 is almost zero at this luminance (about 11.7), so the cube-root term decides fl,
        // about 0.39.
        const double fl = k4 * adaptingLuminance
                          + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
        const double n = yFromLstar(backgroundLstar) / white[1];
        const double nbb = 0.725 / std::pow(n, 0.2);
        double rgbA[3];
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // The achromatic response of white. camOf divides by it, which puts white at J = 100.
        const double aw = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0 * nbb;
        // Filled by position, so the order must follow the field declarations: nbb serves as both
        // nbb and ncb, and f becomes nc.
        return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), 1.48 + std::sqrt(n),
                                 rgbD};
    }();
    return vc;
}

struct HueChroma
{
    double hue;
    double chroma;
};

// CAM16 hue and chroma of an sRGB colour.
HueChroma camOf(QRgb argb)
{
    const ViewingConditions &vc = defaultViewingConditions();
    const double r = linearized(qRed(argb));
    const double g = linearized(qGreen(argb));
    const double b = linearized(qBlue(argb));
    // Linear RGB goes to XYZ here and then to cone responses; the y row uses the same weights as
    // lstarFromArgb.
    const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;

    const double cone[3] = {0.401288 * x + 0.650173 * y - 0.051461 * z,
                            -0.250268 * x + 1.204414 * y + 0.045854 * z,
                            -0.002079 * x + 0.048952 * y + 0.953127 * z};
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        const double discounted = vc.rgbD[i] * cone[i];
        // Compresses the magnitude and puts the sign back; af / (af + 27.13) stays below 1, so the
        // result stays within -400..400.
        const double af = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
        adapted[i] = signum(discounted) * 400.0 * af / (af + 27.13);
    }
    // Opponent axes: a sets red against green, bb sets both against blue. They nearly cancel for
    // greys, but adaptation is partial, so even a grey gets some hue.
    const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
    const double bb = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
    const double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
    const double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;

    const double hue = sanitizeDegrees(std::atan2(bb, a) * 180.0 / pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The added turn leaves the cosine unchanged, so findResultByJ gets the same eHue from the
    // plain hue.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, bb) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0)};
}

// ---- Solving hue, chroma and L* back to sRGB ----

constexpr double scaledDiscountFromLinrgb[3][3] = {
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
};

// Inverse of the matrix above, so the two must change together. Both already include fl and rgbD
// of the default viewing conditions; other conditions would need new tables.
constexpr double linrgbFromScaledDiscount[3][3] = {
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
};

// The weights sum to 1, so linear white has Y = 100. nthVertex divides by each one, so none may be
// zero.
constexpr double yFromLinrgb[3] = {0.2126, 0.7152, 0.0722};

// Linear values half way between neighbouring 8-bit sRGB values.
const std::array<double, 255> &criticalPlanes()
{
    // Entry i is the boundary between 8-bit levels i and i + 1, so valid indexes run from 0 to
    // 254.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> out{};
        for (int i = 0; i < 255; ++i)
            out[i] = linearized(i + 0.5);
        return out;
    }();
    return planes;
}

// The four added turns keep fmod's input positive for the angle differences used here: -pi / 2
// becomes 3 pi / 2.
double sanitizeRadians(double angle)
{
    return std::fmod(angle + pi * 8, pi * 2);
}

// The same curve as in camOf, without fl because scaledDiscountFromLinrgb has it multiplied in.
double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

// Solves the compression for af, then undoes the 0.42 power: 200 gives af = 27.13. Above 400 the
// quotient turns negative, and max makes it 0 so that pow does not return NaN.
double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The hue of camOf in radians, -pi to pi, without wrapping; areInCyclicOrder handles the jump at
// the ends.
double hueOf(Vec3 linrgb)
{
    const Vec3 scaled = multiply(linrgb, scaledDiscountFromLinrgb);
    const double ra = chromaticAdaptation(scaled.a);
    const double ga = chromaticAdaptation(scaled.b);
    const double ba = chromaticAdaptation(scaled.c);
    const double a = (11.0 * ra - 12.0 * ga + ba) / 11.0;
    const double b = (ra + ga - 2.0 * ba) / 9.0;
    return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double axis(Vec3 v, int i)
{
    return i == 0 ? v.a : (i == 1 ? v.b : v.c);
}

// The point of segment source-target whose coordinate on `axisIndex` is `coordinate`.
Vec3 setCoordinate(Vec3 source, double coordinate, Vec3 target, int axisIndex)
{
    // The fraction of the way to target: coordinate 30 between 20 and 60 gives 0.25. The two ends
    // must differ on this axis, or this divides by zero.
    const double t = (coordinate - axis(source, axisIndex))
                     / (axis(target, axisIndex) - axis(source, axisIndex));
    return {source.a + (target.a - source.a) * t, source.b + (target.b - source.b) * t,
            source.c + (target.c - source.c) * t};
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

// The nth of the twelve possible vertices of the plane Y = y cut through the RGB
// cube; a negative first coordinate when that vertex lies outside the cube.
Vec3 nthVertex(double y, int n)
{
    const double kr = yFromLinrgb[0];
    const double kg = yFromLinrgb[1];
    const double kb = yFromLinrgb[2];
    // Each n is one cube edge: 0-3 leave red free, 4-7 green, 8-11 blue, with the other two
    // channels fixed at 0 or 100. For n = 5 and y = 50, red is 100, blue 0 and green (50 - 21.26)
    // / 0.7152, about 40.2.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    constexpr Vec3 none{-1.0, -1.0, -1.0};
    if (n < 4) {
        const double r = (y - coordA * kg - coordB * kb) / kr;
        return isBounded(r) ? Vec3{r, coordA, coordB} : none;
    }
    if (n < 8) {
        const double g = (y - coordB * kr - coordA * kb) / kg;
        return isBounded(g) ? Vec3{coordB, g, coordA} : none;
    }
    const double b = (y - coordA * kr - coordB * kg) / kb;
    return isBounded(b) ? Vec3{coordA, coordB, b} : none;
}

// Finds two vertices of the cut whose hues enclose targetHue. Both ends start on the first vertex
// found; each later vertex inside the arc from left to right replaces one end, so the arc shrinks
// around the target.
void bisectToSegment(double y, double targetHue, Vec3 &left, Vec3 &right)
{
    left = right = {-1.0, -1.0, -1.0};
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid.a < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // Until the first cut both ends are the same vertex and the arc is the full circle.
        // areInCyclicOrder would see that as an empty arc and reject every vertex, hence the flag.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            // Keeps the part of the arc that holds the target: the right end moves in when the
            // target lies before mid, otherwise the left end does.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
}

// The colour of luminance y and the given hue on the surface of the RGB cube.
Vec3 bisectToLimit(double y, double targetHue)
{
    Vec3 left;
    Vec3 right;
    bisectToSegment(y, targetHue, left, right);
    double leftHue = hueOf(left);
    // Narrows the segment one channel at a time, until its ends lie between neighbouring 8-bit
    // boundaries on that channel.
    for (int i = 0; i < 3; ++i) {
        // Nothing to narrow on this channel, and setCoordinate would divide by zero.
        if (axis(left, i) == axis(right, i))
            continue;
        int lPlane;
        int rPlane;
        if (axis(left, i) < axis(right, i)) {
            // Plane k sits at 8-bit value k + 0.5, hence the - 0.5. Rounding outwards encloses the
            // segment: 10.2 to 200.7 gives planes 9 and 201.
            lPlane = static_cast<int>(std::floor(trueDelinearized(axis(left, i)) - 0.5));
            rPlane = static_cast<int>(std::ceil(trueDelinearized(axis(right, i)) - 0.5));
        } else {
            lPlane = static_cast<int>(std::ceil(trueDelinearized(axis(left, i)) - 0.5));
            rPlane = static_cast<int>(std::floor(trueDelinearized(axis(right, i)) - 0.5));
        }
        // The widest span, -1 to 255, is 256 planes, and eight halvings bring it down to 1.
        for (int step = 0; step < 8 && std::abs(rPlane - lPlane) > 1; ++step) {
            // The ends can be -1 or 255, outside criticalPlanes, but the middle of two planes more
            // than 1 apart lies strictly between them, so the index stays in 0..254.
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlanes()[mPlane], right, i);
            const double midHue = hueOf(mid);
            // Only the hue at the left end is needed: the target is either between left and mid or
            // in the other half.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    // Both ends have luminance y and luminance is linear in these channels, so their midpoint has
    // it too.
    return {(left.a + right.a) / 2, (left.b + right.b) / 2, (left.c + right.c) / 2};
}

// Newton iteration on J for an in-gamut colour; 0 when the colour is out of gamut.
QRgb findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = defaultViewingConditions();
    // A starting guess that grows with the root of luminance: y = 18.42 starts at about 47.2.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int iteration = 0; iteration < 5; ++iteration) {
        const double jNormalized = j / 100.0;
        // Undoes camOf's chroma = alpha * sqrt(j / 100). The zero test avoids a division by zero.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        // Undoes camOf's formula for J, giving the achromatic response that this guess implies.
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // The length of the (a, b) vector that produces t at this hue, from camOf's equation for
        // t; the cosine and sine then split it into the two axes.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Solves camOf's equations for p2, a and bb back to the three adapted responses.
        const double ra = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double ga = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double ba = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(ra), inverseChromaticAdaptation(ga),
                          inverseChromaticAdaptation(ba)};
        const Vec3 linrgb = multiply(scaled, linrgbFromScaledDiscount);
        // A negative channel means this guess left the gamut. The search gives up instead of
        // clamping, which would shift the hue, and solveToArgb falls back to the cube surface.
        if (linrgb.a < 0 || linrgb.b < 0 || linrgb.c < 0)
            return 0;
        // The luminance this J really produces; the iteration drives it towards y.
        const double fnj = yFromLinrgb[0] * linrgb.a + yFromLinrgb[1] * linrgb.b
                           + yFromLinrgb[2] * linrgb.c;
        // The Newton step below divides by fnj.
        if (fnj <= 0)
            return 0;
        // The fifth pass accepts its result without the luminance test. The upper limit is checked
        // only on acceptance, since earlier guesses may overshoot 100 and still converge.
        if (iteration == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb.a > 100.01 || linrgb.b > 100.01 || linrgb.c > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // Newton's method, with 2 * fn(j) / j standing in for fn'(j).
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

// Tries the exact colour first. When the chroma does not fit, the cube surface supplies the
// strongest colour at that hue and tone, so a huge chroma is a valid request.
QRgb solveToArgb(double hueDegrees, double chroma, double lstar)
{
    // Greys, black and white need no hue. This also keeps luminance 0 and 100 away from the
    // solvers; tones outside 0..100 end as black or white through the clamp in delinearized.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return argbFromLstar(lstar);
    const double hueRadians = sanitizeDegrees(hueDegrees) / 180.0 * pi;
    const double y = yFromLstar(lstar);
    if (const QRgb exact = findResultByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace

// Measures the finished 8-bit colour, so an Hct from from() reports the values reached, not those
// requested: a chroma cut by the gamut reads back lower.
Hct::Hct(QRgb argb) : m_argb(argb | 0xFF000000u)
{
    const HueChroma cam = camOf(m_argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = lstarFromArgb(m_argb);
}

Hct Hct::fromArgb(QRgb argb)
{
    return Hct(argb);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(solveToArgb(hue, chroma, tone));
}

// Solved anew on each call; nothing is cached.
QRgb TonalPalette::tone(double tone) const
{
    return solveToArgb(m_hue, m_chroma, tone);
}

// Only the seed's hue is used, so a pale and a vivid seed with the same measured hue give the same
// scheme.
ColorScheme ColorScheme::fromSeed(QRgb seed, Brightness brightness)
{
    const double hue = Hct::fromArgb(seed).hue();
    const TonalPalette primary(hue, 36.0);
    const TonalPalette secondary(hue, 16.0);
    // A seed hue of 330 gives 390, which wraps to 30.
    const TonalPalette tertiary(sanitizeDegrees(hue + 60.0), 24.0);
    const TonalPalette neutral(hue, 6.0);
    const TonalPalette neutralVariant(hue, 8.0);
    const TonalPalette error(25.0, 84.0);

    // At standard contrast every role of this scheme already meets its contrast target
    // at its nominal tone, so the tones are fixed here rather than solved for.
    const bool dark = brightness == Brightness::Dark;
    // Takes the light tone first, then the dark one.
    const auto at = [dark](const TonalPalette &palette, double lightTone, double darkTone) {
        return palette.tone(dark ? darkTone : lightTone);
    };

    ColorScheme s;
    s.primary = at(primary, 40, 80);
    // Each "on" colour stays far from its ground: here 100 against 40 in light and 20 against 80
    // in dark, 60 tones apart both times. Change such tones in pairs.
    s.onPrimary = at(primary, 100, 20);
    s.primaryContainer = at(primary, 90, 30);
    s.onPrimaryContainer = at(primary, 10, 90);
    s.inversePrimary = at(primary, 80, 40);
    s.secondary = at(secondary, 40, 80);
    s.onSecondary = at(secondary, 100, 20);
    s.secondaryContainer = at(secondary, 90, 30);
    s.onSecondaryContainer = at(secondary, 10, 90);
    s.tertiary = at(tertiary, 40, 80);
    s.onTertiary = at(tertiary, 100, 20);
    s.tertiaryContainer = at(tertiary, 90, 30);
    s.onTertiaryContainer = at(tertiary, 10, 90);
    s.error = at(error, 40, 80);
    s.onError = at(error, 100, 20);
    s.errorContainer = at(error, 90, 30);
    s.onErrorContainer = at(error, 10, 90);
    s.surface = at(neutral, 98, 6);
    s.onSurface = at(neutral, 10, 90);
    s.surfaceVariant = at(neutralVariant, 90, 30);
    s.onSurfaceVariant = at(neutralVariant, 30, 80);
    s.surfaceDim = at(neutral, 87, 6);
    s.surfaceBright = at(neutral, 98, 24);
    // From lowest to highest the containers darken in light mode (100, 96, 94, 92, 90) and lighten
    // in dark mode (4, 10, 12, 17, 22).
    s.surfaceContainerLowest = at(neutral, 100, 4);
    s.surfaceContainerLow = at(neutral, 96, 10);
    s.surfaceContainer = at(neutral, 94, 12);
    s.surfaceContainerHigh = at(neutral, 92, 17);
    s.surfaceContainerHighest = at(neutral, 90, 22);
    s.inverseSurface = at(neutral, 20, 90);
    s.onInverseSurface = at(neutral, 95, 20);
    s.outline = at(neutralVariant, 50, 60);
    s.outlineVariant = at(neutralVariant, 80, 30);
    // Tone 0 is black in both modes, so no choice is needed.
    s.shadow = neutral.tone(0);
    s.scrim = neutral.tone(0);
    // A copy, so primary must be set before this.
    s.surfaceTint = s.primary;
    return s;
}

namespace Contrast {

double luminance(QRgb argb)
{
    return (0.2126 * linearized(qRed(argb)) + 0.7152 * linearized(qGreen(argb))
            + 0.0722 * linearized(qBlue(argb)))
           / 100.0;
}

double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking max over min makes the argument order irrelevant. The 0.05 keeps black from dividing
    // by zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb composite(QRgb over, QRgb under)
{
    const double alpha = qAlpha(over) / 255.0;
    // Mixes the encoded sRGB values, not linear light: white at alpha 128 over black gives 128.
    // The alpha of under is not read.
    const auto mix = [alpha](int top, int bottom) {
        return std::clamp(static_cast<int>(std::lround(top * alpha + bottom * (1.0 - alpha))), 0, 255);
    };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
}

QRgb reach(QRgb color, const QList<QRgb> &backgrounds, double target, bool darker)
{
    // With no backgrounds all_of is true, so the colour comes back unchanged apart from full
    // alpha.
    const auto passes = [&](QRgb candidate) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
                           [&](QRgb bg) { return ratio(candidate, bg) >= target; });
    };
    if (passes(color))
        return color | 0xFF000000u;
    const Hct hct = Hct::fromArgb(color);
    // Tenth-of-a-tone steps: the first passing one is the nearest shade.
    const double step = darker ? -0.1 : 0.1;
    for (double tone = hct.tone() + step; tone >= 0.0 && tone <= 100.0; tone += step) {
        // Starts from the original hue and chroma each time, so chroma lost to the gamut at one
        // tone can return at the next.
        const QRgb candidate = Hct::from(hct.hue(), hct.chroma(), tone).toArgb();
        if (passes(candidate))
            return candidate;
    }
    // The end of the scale, returned without testing it against target; a caller that needs
    // certainty must measure it with ratio.
    return darker ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

} // namespace Contrast
