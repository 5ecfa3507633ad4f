# The file channel (port 5000) and the facade's two transfer starters, which
# are built here because they need the file channel's class.
ovk_component(ovk_filechannel
  SOURCES tcpupdownfile.cpp tcpupdownfile_upload.cpp tcpupdownfile_download.cpp
          tcpupdownfile_sync.cpp tcpupdownfile_util.h downloadtarget.cpp downloadtarget.h
          replacefile.cpp replacefile.h
          ../../RobotModule/src/robot_filechannel.cpp
  HEADERS tcpupdownfile.h
  DEPENDS ovk_wire ovk_robot ovk_link)
if(WIN32)
  # The Windows store step forwards to the system through the glue's
  # platform header (inline there on Windows).
  target_include_directories(ovk_filechannel PRIVATE ${CMAKE_SOURCE_DIR}/windows)
endif()
