// Under the thread checker only: the regular-expression library's matcher takes its working
// blocks from a cache inside the library, shared by every thread through atomics built
// without the checker. A block one thread's match wrote and put back, taken by another
// thread's match, reads to the checker as two unordered writes. Built with the checker, the
// program gives the library's two block functions of its own (they take the place of the
// library's): every match gets a fresh block and frees it, which the checker sees.
#if defined(__SANITIZE_THREAD__)

#include <boost/regex.hpp>

#include <new>

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {

void* BOOST_REGEX_CALL get_mem_block() { return ::operator new(BOOST_REGEX_BLOCKSIZE); }

void BOOST_REGEX_CALL put_mem_block(void* block) { ::operator delete(block); }

}  // namespace BOOST_REGEX_DETAIL_NS
}  // namespace boost

#endif
