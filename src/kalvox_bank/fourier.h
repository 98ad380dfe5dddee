// Discrete Fourier transforms for the loop maker, through FFTW. Plans are
// made once per size and kind and shared by every thread. They are made
// without SIMD codelets and by estimate, never by timing, so that the
// same bank exports to the same bytes on every x86-64 machine.
#pragma once

#include <complex>
#include <cstddef>

using cplx = std::complex<double>;

// A zeroed array from FFTW's allocator, freed with it.
template <typename T>
class fourier_array {
 public:
  explicit fourier_array(std::size_t n);
  ~fourier_array();
  fourier_array(const fourier_array&) = delete;
  fourier_array& operator=(const fourier_array&) = delete;
  T* data() { return p_; }
  const T* data() const { return p_; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }
  std::size_t size() const { return n_; }

 private:
  T* p_;
  std::size_t n_;
};

// Both real transforms may overwrite their input.
// x_p = sum over q of X_q e^(+2 pi i p q / n), X Hermitian and given as
// X_0 .. X_(n/2); x real, n points.
void hermitian_to_real(std::size_t n, cplx* in, double* out);
// X_q = sum over p of x_p e^(-2 pi i p q / n) for q = 0 .. n/2.
void real_to_hermitian(std::size_t n, double* in, cplx* out);
// The same two with X in FFTW's half-complex layout, n numbers: the real
// parts of X_0 .. X_(n/2), then the imaginary parts of X_((n-1)/2) down to
// X_1. in and out are separate arrays.
void halfcomplex_to_real(std::size_t n, double* in, double* out);
void real_to_halfcomplex(std::size_t n, double* in, double* out);
// Complex transforms in place, e^(-2 pi i ...) forward and e^(+2 pi i ...)
// back, neither scaled.
void complex_forward(std::size_t n, cplx* data);
void complex_backward(std::size_t n, cplx* data);

// a_j *= b_j for j < n, a convolution's product of spectra. Written out as
// std::complex forms the product of finite numbers (ac - bd, ad + bc), so
// that the processor's vectors take several at once with the same bits.
void multiply_spectra(std::size_t n, cplx* a, const cplx* b);

// Makes the plans of both complex transforms, or of both real ones, of n
// points now, if they are not made yet, so that a transform of that size
// later finds them.
void plan_complex_transforms(std::size_t n);
void plan_real_transforms(std::size_t n);

// The smallest size at least n whose only prime factors are 2, 3 and 5:
// transforms of such sizes are fast.
std::size_t smooth_size(std::size_t n);

// The smallest size at least n of the form 2^a 3^b: fast too, and few
// enough that the plans made for one cycle serve the next.
std::size_t padded_size(std::size_t n);
