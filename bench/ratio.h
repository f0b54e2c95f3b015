#pragma once

// Declares that benchmark `subject` may take at most `limit` times as long per
// iteration as `reference`, both measured in the same run. The shared main prints
// every ratio and fails when one is over its limit.
namespace corvantix::bench {

struct RatioRegistration
{
    RatioRegistration(const char *subject, const char *reference, double limit, const char *what);
};

} // namespace corvantix::bench

#define CORVANTIX_RATIO_CAT2(a, b) a##b
#define CORVANTIX_RATIO_CAT(a, b) CORVANTIX_RATIO_CAT2(a, b)
#define CORVANTIX_RATIO(subject, reference, limit, what)                                                    \
    static const ::corvantix::bench::RatioRegistration CORVANTIX_RATIO_CAT(corvantixRatio_, __LINE__)(      \
        subject, reference, limit, what)
