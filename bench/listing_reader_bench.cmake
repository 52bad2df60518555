# Reference XML parsers for listing_reader_bench only; never linked into the libraries.
find_library(WIRAX_PUGIXML_LIBRARY pugixml REQUIRED)
find_package(EXPAT REQUIRED)
target_link_libraries(listing_reader_bench PRIVATE ${WIRAX_PUGIXML_LIBRARY} EXPAT::EXPAT)
