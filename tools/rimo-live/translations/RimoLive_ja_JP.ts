<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>LiveWindow</name>
    <message>
        <source>Record</source>
        <translation>記録</translation>
    </message>
    <message>
        <source>Record the sensor&apos;s responses into a log the player plays</source>
        <translation>センサーの応答をプレーヤーで再生できるログに記録します</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Hold the picture; the sensor and a recording go on</source>
        <translation>画面を止めます。センサーと記録は続きます</translation>
    </message>
    <message>
        <source>Connect Again</source>
        <translation>再接続</translation>
    </message>
    <message>
        <source>Reset View</source>
        <translation>表示をリセット</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>ライブ</translation>
    </message>
    <message>
        <source>Connecting to %1...</source>
        <translation>%1 に接続しています...</translation>
    </message>
    <message>
        <source>Cannot connect to %1: %2</source>
        <translation>%1 に接続できません: %2</translation>
    </message>
    <message>
        <source>%1 baud</source>
        <translation>%1 ボー</translation>
    </message>
    <message>
        <source>The sensor on %1 stopped answering.</source>
        <translation>%1 のセンサーが応答しなくなりました。</translation>
    </message>
    <message>
        <source>The sensor on %1 stopped answering (%2).</source>
        <translation>%1 のセンサーが応答しなくなりました (%2)。</translation>
    </message>
    <message>
        <source>Nothing to record: no sensor is connected.</source>
        <translation>記録できません: センサーが接続されていません。</translation>
    </message>
    <message>
        <source>Cannot record: %1</source>
        <translation>記録できません: %1</translation>
    </message>
    <message>
        <source>Recorded to %1, scans: %2</source>
        <translation>%1 に記録しました。スキャン数: %2</translation>
    </message>
    <message>
        <source>The recording %1 could not be written: %2</source>
        <translation>記録 %1 を書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>%1 scans/s</source>
        <translation>%1 スキャン/秒</translation>
    </message>
    <message>
        <source>Recording to %1, scans: %2</source>
        <translation>%1 に記録中。スキャン数: %2</translation>
    </message>
    <message>
        <source>x %1 mm, y %2 mm</source>
        <translation>x %1 mm、y %2 mm</translation>
    </message>
    <message>
        <source>Rimo Live - %1</source>
        <translation>Rimo ライブ - %1</translation>
    </message>
</context>
</TS>
