# The file channel (port 5000) and the facade's two transfer starters, which
# are built here because they need the file channel's class.
ovk_component(ovk_filechannel
  SOURCES tcpupdownfile.cpp tcpupdownfile_upload.cpp tcpupdownfile_download.cpp
          tcpupdownfile_sync.cpp tcpupdownfile_util.h downloadtarget.cpp downloadtarget.h
          ../../RobotModule/src/robot_filechannel.cpp
  HEADERS tcpupdownfile.h
  DEPENDS ovk_wire ovk_robot ovk_link)
