// Every operator new of the program it is linked into, made to fail for
// blocks of at least `failing_new_size` bytes. Blocks come from malloc and go
// back to free, the pair the sanitizers check. A file of its own, so that the
// compiler does not pair a call of one with the body of the other.

#include <cstdint>
#include <cstdlib>
#include <new>

std::size_t failing_new_size = SIZE_MAX;

void* operator new(std::size_t n) {
  void* p = n < failing_new_size ? std::malloc(n == 0 ? 1 : n) : nullptr;
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t /*size*/) noexcept {
  std::free(p);
}
