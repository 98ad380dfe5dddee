"""Descriptions that more than one of the page's tests open."""

# A lowpass with its corner on the fundamental, over four samples: harmonic
# n at slope x log2(n) dB under the fundamental. Each sample is normalised
# on its own, so the mindba threshold falls elsewhere on each sample's
# scale, and moves with the slope.
FILTERED = """file filtered
option mindba -48
voice Filtered Wv 0 36 84
set
filter lowpass 0 -6
split 12
condition >= 1
"""

# Odd harmonics at 1/n in sine phase: three harmonics at known levels under
# the fundamental, the flat top of a square wave, whose peak is lower than
# its fundamental's, which is drawn above 0 dB.
SQUARISH = """file squarish
voice Squarish Wv 0 36 84
wave
sample 60 36 84
harmonic 1 0
harmonic 3 -9.542425094
harmonic 5 -13.979400087
"""
