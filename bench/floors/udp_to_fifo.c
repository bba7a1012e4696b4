/* The floor of the bridge: a bare loop that receives datagrams on a UDP port
 * and, for each, opens the pipe without waiting, writes the first 19 bytes
 * and closes it; with "-" for the pipe it only receives. With "epoll" after
 * the pipe it waits in epoll before each receive, as a program must that
 * watches more than one socket and a deadline.
 * Usage: floor-udp-to-fifo PORT PIPE|- [epoll] */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "epoll") == 0)) return 2;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons((unsigned short)atoi(argv[1]));
    if (fd < 0 || bind(fd, (struct sockaddr *)&address, sizeof address) != 0) return 1;
    const int writes = strcmp(argv[2], "-") != 0;
    const int waits = argc == 4;
    const int poller = epoll_create1(0);
    struct epoll_event event;
    memset(&event, 0, sizeof event);
    event.events = EPOLLIN;
    if (waits && epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event) != 0) return 1;
    unsigned char datagram[1500];
    for (;;) {
        if (waits && epoll_wait(poller, &event, 1, -1) < 0) return 1;
        if (recv(fd, datagram, sizeof datagram, 0) < 19 || !writes) continue;
        const int pipe = open(argv[2], O_WRONLY | O_NONBLOCK);
        if (pipe < 0) continue;
        if (write(pipe, datagram, 19) != 19) return 1;
        close(pipe);
    }
}
