"""Writes what a ROS bag holds, as python3-rosbag reads it, to a text file for the tests.

    read_bag.py BAG OUT

One line per message, in the bag's order of time: its topic, the time it was recorded at
(seconds and nanoseconds), its type, then for a sensor_msgs/LaserScan the header's seq,
stamp and frame_id, angle_min, angle_max, angle_increment, time_increment, scan_time,
range_min, range_max, the number of ranges and the ranges. Numbers are Python's repr, which
reads back as the same double (each float of the message is one exactly); "nan" and "inf"
stand for themselves.
"""

import sys

import rosbag


def fields(message):
    header = message.header
    numbers = [message.angle_min, message.angle_max, message.angle_increment,
               message.time_increment, message.scan_time, message.range_min, message.range_max]
    words = [header.seq, header.stamp.secs, header.stamp.nsecs, header.frame_id]
    words += [repr(float(n)) for n in numbers]
    words.append(len(message.ranges))
    words += [repr(float(r)) for r in message.ranges]
    return words


def main(bag_path, out_path):
    with rosbag.Bag(bag_path) as bag, open(out_path, "w") as out:
        for topic, message, time in bag.read_messages():
            words = [topic, time.secs, time.nsecs, message._type]
            if message._type == "sensor_msgs/LaserScan":
                words += fields(message)
            out.write(" ".join(str(w) for w in words) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
