<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutBox</name>
    <message>
        <source>earlier edition</source>
        <translation>早期版本</translation>
    </message>
    <message>
        <source>current edition</source>
        <translation>当前版本</translation>
    </message>
    <message>
        <source>kept in memory, the last %1 rows (View › Packet Monitor); Save as Text or Save as CSV writes it to a file of your choice, not saved yet</source>
        <translation>保存在内存中，最近 %1 行（查看 › 数据包监视器）；“另存为文本”或“另存为 CSV”可将其写入您选择的文件，尚未保存</translation>
    </message>
    <message>
        <source>kept in memory, the last %1 rows (View › Packet Monitor); Save as Text or Save as CSV writes it to a file of your choice, last saved to %2</source>
        <translation>保存在内存中，最近 %1 行（查看 › 数据包监视器）；“另存为文本”或“另存为 CSV”可将其写入您选择的文件，上次保存到 %2</translation>
    </message>
    <message>
        <source>%1 %2 (%3)
Qt %4
Packet log: %5.
Lock file: %6</source>
        <translation>%1 %2（%3）
Qt %4
数据包日志：%5。
锁文件：%6</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>关于 %1</translation>
    </message>
</context>
<context>
    <name>DatabaseDialogs</name>
    <message>
        <source>Template Database(*.fpdb)</source>
        <translation>模板数据库(*.fpdb)</translation>
    </message>
    <message>
        <source>Error opening backup file!</source>
        <translation>打开备份文件出错！</translation>
    </message>
    <message>
        <source>This backup is incomplete: some templates of the module are missing from it.
Restore the templates it holds?</source>
        <translation>此备份不完整：模块的部分模板不在其中。
是否恢复其中已有的模板？</translation>
    </message>
    <message>
        <source>Every template on the module will be deleted before the restore.
Continue?</source>
        <translation>恢复之前将删除模块上的所有模板。
是否继续？</translation>
    </message>
    <message>
        <source>Back Up Database</source>
        <translation>备份数据库</translation>
    </message>
    <message>
        <source>Restore Database</source>
        <translation>恢复数据库</translation>
    </message>
    <message>
        <source>Compare with Backup</source>
        <translation>与备份比较</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Back Up Database…</source>
        <translation>备份数据库…</translation>
    </message>
    <message>
        <source>Restore Database…</source>
        <translation>恢复数据库…</translation>
    </message>
    <message>
        <source>Compare with Backup…</source>
        <translation>与备份比较…</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>View</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>Packet Monitor</source>
        <translation>数据包监视器</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Production Station…</source>
        <translation>生产工位…</translation>
    </message>
</context>
<context>
    <name>OpenFailure</name>
    <message>
        <source>Your user needs read and write access to the drive&apos;s SCSI generic node (/dev/sgN): install the udev rule for the module&apos;s drive (whorlix-cli udev-rule, see README), or join the group that owns the node.</source>
        <translation>您的用户需要对该驱动器的 SCSI 通用设备节点（/dev/sgN）具有读写权限：请为模块的驱动器安装 udev 规则（whorlix-cli udev-rule，参见 README），或加入拥有该节点的用户组。</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1；%2</translation>
    </message>
    <message>
        <source>%1; %2 more</source>
        <translation>%1；另有 %2 个</translation>
    </message>
    <message>
        <source>The sg kernel module makes the SCSI generic nodes: sudo modprobe sg.</source>
        <translation>SCSI 通用设备节点由 sg 内核模块创建：sudo modprobe sg。</translation>
    </message>
    <message>
        <source>Check that the module is plugged in and answers to device ID %1.</source>
        <translation>请检查模块是否已插入，以及它是否应答设备 ID %1。</translation>
    </message>
    <message>
        <source>no error reported</source>
        <translation>未报告错误</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>超时</translation>
    </message>
    <message>
        <source>already open</source>
        <translation>已经打开</translation>
    </message>
    <message>
        <source>a line setting was refused</source>
        <translation>串口参数设置被拒绝</translation>
    </message>
    <message>
        <source>error %1</source>
        <translation>错误 %1</translation>
    </message>
    <message>
        <source>Your user needs access to the port: add it to the dialout group (sudo usermod -aG dialout $USER) and log in again.</source>
        <translation>您的用户需要该端口的访问权限：请将其加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录。</translation>
    </message>
    <message>
        <source>Another program holds it: a port serves one program at a time.</source>
        <translation>另一个程序正在占用它：一个端口同一时间只能为一个程序服务。</translation>
    </message>
    <message>
        <source>There is no such device: &apos;whorlix-cli ports&apos; lists the ports present.</source>
        <translation>没有这个设备：“whorlix-cli ports”可列出现有的端口。</translation>
    </message>
    <message>
        <source>It is not a serial port.</source>
        <translation>它不是串口。</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>no removable disk or CD-ROM drive is present</source>
        <translation>没有可移动磁盘或光驱</translation>
    </message>
    <message>
        <source>no removable disk or CD-ROM drive is present; %1: not removable</source>
        <translation>没有可移动磁盘或光驱；%1：不可移动</translation>
    </message>
    <message>
        <source>Is the module plugged in?</source>
        <translation>模块是否已插入？</translation>
    </message>
    <message>
        <source>no drive answered as the module with device ID %1</source>
        <translation>没有驱动器作为设备 ID 为 %1 的模块应答</translation>
    </message>
    <message>
        <source>no drive answered as the module with device ID %1: %2</source>
        <translation>没有驱动器作为设备 ID 为 %1 的模块应答：%2</translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>Your user needs read and write access to the port.</source>
        <translation>您的用户需要该端口的读写权限。</translation>
    </message>
    <message>
        <source>Only %1 may open %2 as it stands (mode %3, group %4): run as %1, or have a udev rule give the device to a group of yours.</source>
        <translation>按当前设置，只有 %1 可以打开 %2（权限 %3，组 %4）：请以 %1 身份运行，或用 udev 规则把该设备交给您所在的某个组。</translation>
    </message>
    <message>
        <source>Your user is in the %1 group, but this login does not carry it yet: log out and in again (or start a shell with &apos;newgrp %1&apos;).</source>
        <translation>您的用户已在 %1 组中，但本次登录尚未带有该组：请注销后重新登录（或用“newgrp %1”启动一个 shell）。</translation>
    </message>
    <message>
        <source>The %1 group may open %2 and your login carries it: something else refuses it (a security module, or the device&apos;s ACL).</source>
        <translation>%1 组可以打开 %2，且您的登录带有该组：是其他因素拒绝了访问（安全模块或设备的 ACL）。</translation>
    </message>
    <message>
        <source>Your user needs access to the port: add it to the %1 group (sudo usermod -aG %1 $USER) and log in again.</source>
        <translation>您的用户需要该端口的访问权限：请将其加入 %1 组（sudo usermod -aG %1 $USER），然后重新登录。</translation>
    </message>
    <message>
        <source>%1: not removable</source>
        <translation>%1：不可移动</translation>
    </message>
    <message>
        <source>%1: no SCSI generic node</source>
        <translation>%1：没有 SCSI 通用设备节点</translation>
    </message>
    <message>
        <source>%1: cannot open</source>
        <translation>%1：无法打开</translation>
    </message>
    <message>
        <source>%1: cannot open: %2</source>
        <translation>%1：无法打开：%2</translation>
    </message>
    <message>
        <source>%1: cannot open %2</source>
        <translation>%1：无法打开 %2</translation>
    </message>
    <message>
        <source>%1: cannot open %2: %3</source>
        <translation>%1：无法打开 %2：%3</translation>
    </message>
    <message>
        <source>%1: refused the vendor command (the request did not complete)</source>
        <translation>%1：拒绝了厂商命令（请求未完成）</translation>
    </message>
    <message>
        <source>%1: refused the vendor command (SCSI status %2)</source>
        <translation>%1：拒绝了厂商命令（SCSI 状态 %2）</translation>
    </message>
    <message>
        <source>%1: no answer to the connection test</source>
        <translation>%1：连接测试无应答</translation>
    </message>
    <message>
        <source>%1: wrong answer to the connection test</source>
        <translation>%1：连接测试应答错误</translation>
    </message>
    <message>
        <source>%1: wrong answer to the connection test (result %2)</source>
        <translation>%1：连接测试应答错误（结果 %2）</translation>
    </message>
</context>
<context>
    <name>PacketLogModel</name>
    <message>
        <source>Time (ms)</source>
        <translation>时间 (ms)</translation>
    </message>
    <message>
        <source>Dir</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>命令</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>代码</translation>
    </message>
    <message>
        <source>Src</source>
        <translation>源</translation>
    </message>
    <message>
        <source>Dst</source>
        <translation>目标</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>长度</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Result text</source>
        <translation>结果说明</translation>
    </message>
    <message>
        <source>Checksum</source>
        <translation>校验和</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>字节</translation>
    </message>
</context>
<context>
    <name>PacketMonitorWindow</name>
    <message>
        <source>Packet Monitor</source>
        <translation>数据包监视器</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Save as Text…</source>
        <translation>另存为文本…</translation>
    </message>
    <message>
        <source>Save as CSV…</source>
        <translation>另存为 CSV…</translation>
    </message>
    <message>
        <source>Save as pcapng…</source>
        <translation>另存为 pcapng…</translation>
    </message>
    <message>
        <source>Leave out templates and images</source>
        <translation>不含模板和图像</translation>
    </message>
    <message>
        <source>A capture holds templates and finger images; ticked, their bytes are saved as zeros.</source>
        <translation>抓包文件包含模板和指纹图像；勾选后，这些字节保存为零。</translation>
    </message>
    <message>
        <source>Command:</source>
        <translation>命令：</translation>
    </message>
    <message>
        <source>Direction:</source>
        <translation>方向：</translation>
    </message>
    <message>
        <source>All commands</source>
        <translation>所有命令</translation>
    </message>
    <message>
        <source>Both directions</source>
        <translation>双向</translation>
    </message>
    <message>
        <source>Sent (TX)</source>
        <translation>发送 (TX)</translation>
    </message>
    <message>
        <source>Received (RX)</source>
        <translation>接收 (RX)</translation>
    </message>
    <message>
        <source>One row for the whole transfer: %1</source>
        <translation>整个传输记为一行：%1</translation>
    </message>
    <message>
        <source>%1 bytes:</source>
        <translation>%1 字节：</translation>
    </message>
    <message>
        <source>%1 of %2 rows shown</source>
        <translation>显示 %1 / %2 行</translation>
    </message>
    <message>
        <source>, %1 oldest dropped</source>
        <translation>，已丢弃最早的 %1 行</translation>
    </message>
    <message>
        <source>; paused, %1 waiting</source>
        <translation>；已暂停，%1 行等待中</translation>
    </message>
    <message>
        <source>Save Packet Log as CSV</source>
        <translation>将数据包日志另存为 CSV</translation>
    </message>
    <message>
        <source>Save Packet Log as Text</source>
        <translation>将数据包日志另存为文本</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV 文件 (*.csv);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Save Capture (it holds templates and finger images)</source>
        <translation>保存抓包（其中包含模板和指纹图像）</translation>
    </message>
    <message>
        <source>pcapng captures, with templates and finger images (*.pcapng)</source>
        <translation>pcapng 抓包，含模板和指纹图像 (*.pcapng)</translation>
    </message>
    <message>
        <source>Save Capture without Templates and Finger Images</source>
        <translation>保存不含模板和指纹图像的抓包</translation>
    </message>
    <message>
        <source>pcapng captures, templates and finger images left out (*.pcapng)</source>
        <translation>pcapng 抓包，不含模板和指纹图像 (*.pcapng)</translation>
    </message>
    <message>
        <source>Text files (*.txt *.log);;All files (*)</source>
        <translation>文本文件 (*.txt *.log);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Cannot save the packet log to %1.</source>
        <translation>无法将数据包日志保存到 %1。</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>是(&amp;Y)</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>否(&amp;N)</translation>
    </message>
</context>
<context>
    <name>RestoreChoiceDialog</name>
    <message>
        <source>Restore Database</source>
        <translation>恢复数据库</translation>
    </message>
    <message>
        <source>When an ID of the backup is already enrolled on the module:</source>
        <translation>备份中的 ID 已在模块上登记时：</translation>
    </message>
    <message>
        <source>Refuse: write nothing and list those IDs</source>
        <translation>拒绝：不写入任何内容，并列出这些 ID</translation>
    </message>
    <message>
        <source>Skip: keep the module&apos;s template</source>
        <translation>跳过：保留模块上的模板</translation>
    </message>
    <message>
        <source>Overwrite: replace the module&apos;s template</source>
        <translation>覆盖：替换模块上的模板</translation>
    </message>
    <message>
        <source>Delete every template on the module first (clean restore)</source>
        <translation>先删除模块上的所有模板（全新恢复）</translation>
    </message>
</context>
<context>
    <name>StationCharts</name>
    <message>
        <source>First-pass yield</source>
        <translation>一次通过率</translation>
    </message>
    <message>
        <source>Runs</source>
        <translation>运行次数</translation>
    </message>
    <message>
        <source>Step times</source>
        <translation>步骤耗时</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>Median</source>
        <translation>中位数</translation>
    </message>
    <message>
        <source>90th percentile</source>
        <translation>第 90 百分位</translation>
    </message>
</context>
<context>
    <name>StationTile</name>
    <message>
        <source>Serial number:</source>
        <translation>序列号：</translation>
    </message>
</context>
<context>
    <name>StationWindow</name>
    <message>
        <source>Production Station</source>
        <translation>生产工位</translation>
    </message>
    <message>
        <source>&amp;Operator:</source>
        <translation>操作员(&amp;O)：</translation>
    </message>
    <message>
        <source>&amp;Batch:</source>
        <translation>批次(&amp;B)：</translation>
    </message>
    <message>
        <source>&amp;Ports:</source>
        <translation>端口(&amp;P)：</translation>
    </message>
    <message>
        <source>P&amp;lan:</source>
        <translation>计划(&amp;L)：</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>开始(&amp;S)</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>停止(&amp;T)</translation>
    </message>
    <message>
        <source>The plan cannot be used:</source>
        <translation>无法使用该计划：</translation>
    </message>
    <message>
        <source>Give the plan file to run.</source>
        <translation>请给出要运行的计划文件。</translation>
    </message>
    <message>
        <source>Give the ports to run on, separated by commas.</source>
        <translation>请给出要运行的端口，以逗号分隔。</translation>
    </message>
    <message>
        <source>The records cannot be opened:</source>
        <translation>无法打开记录：</translation>
    </message>
    <message>
        <source>Running %1.</source>
        <translation>正在运行 %1。</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>正在停止…</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>已停止。</translation>
    </message>
    <message>
        <source>Passed: %1</source>
        <translation>通过：%1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>失败：%1</translation>
    </message>
</context>
</TS>
