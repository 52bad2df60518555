# The object-store emulator receives the parts; curl -T is the reference sender.
target_link_libraries(object_upload_part_bench PRIVATE wirax_testing)
