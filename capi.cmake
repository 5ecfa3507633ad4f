# The exported C interface. Each family of C functions adds its
# main_<family>.cpp to SOURCES.
ovk_component(ovk_capi
  SOURCES main.cpp capi_internal.cpp main_jobs.cpp
    main_positions.cpp main_io.cpp
    main_motion.cpp main_transfer.cpp capi_internal.h
    main_calibration.cpp
    main_continuous.cpp
  HEADERS ovk_host.h
  DEPENDS ovk_robot ovk_link ovk_wire ovk_filechannel ovk_program)
