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
        <source>%1 scans/s</source>
        <translation>%1 スキャン/秒</translation>
    </message>
    <message>
        <source>x %1 mm, y %2 mm</source>
        <translation>x %1 mm、y %2 mm</translation>
    </message>
    <message>
        <source>Rimo Live - %1</source>
        <translation>Rimo ライブ - %1</translation>
    </message>
    <message>
        <source>Points Only</source>
        <translation>点のみ</translation>
    </message>
    <message>
        <source>Draw the points without the rays to them</source>
        <translation>点までの光線を描かずに点だけを描きます</translation>
    </message>
    <message>
        <source>Longer Persistence</source>
        <translation>残像を長く</translation>
    </message>
    <message>
        <source>Shorter Persistence</source>
        <translation>残像を短く</translation>
    </message>
    <message>
        <source>Keep the scans of the last moments in the picture, the older ones lighter</source>
        <translation>直前のスキャンを画面に残します。古いものほど薄く描きます</translation>
    </message>
    <message>
        <source>Persistence: %1</source>
        <translation>残像: %1</translation>
    </message>
    <message>
        <source>Newest Scan Only</source>
        <translation>最新のスキャンのみ</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ミリ秒</translation>
    </message>
    <message>
        <source>Connecting to %1 again (attempt %2)...</source>
        <translation>%1 に再接続しています (%2 回目)...</translation>
    </message>
    <message>
        <source>The sensor on %1 stopped answering: nothing came for %2 s.</source>
        <translation>%1 のセンサーが応答しなくなりました: %2 秒間何も届きませんでした。</translation>
    </message>
    <message>
        <source>The sensor on %1 sends no scans: only noise came for %2 s (%3 bytes).</source>
        <translation>%1 のセンサーからスキャンが届きません: %2 秒間雑音だけが届きました (%3 バイト)。</translation>
    </message>
    <message>
        <source>The sensor on %1 went away: %2</source>
        <translation>%1 のセンサーが切断されました: %2</translation>
    </message>
    <message>
        <source>Trying again in a moment; F5 tries now.</source>
        <translation>まもなく再試行します。F5 で今すぐ試します。</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>%1 に記録中</translation>
    </message>
    <message>
        <source>%1, scans: %2, %3</source>
        <translation>%1、スキャン数: %2、%3</translation>
    </message>
    <message>
        <source>Cannot connect to %1: nothing came back at any rate.</source>
        <translation>%1 に接続できません: どの通信速度でも何も返ってきませんでした。</translation>
    </message>
    <message>
        <source>Cannot connect to %1: only noise came back at every rate (%2 bytes).</source>
        <translation>%1 に接続できません: どの通信速度でも雑音だけが返ってきました (%2 バイト)。</translation>
    </message>
    <message>
        <source>The recording %1 goes on when the sensor is back; Ctrl+R ends it.</source>
        <translation>記録 %1 はセンサーが戻ると続きます。Ctrl+R で終了します。</translation>
    </message>
    <message>
        <source>Recording stopped: %1</source>
        <translation>記録を停止しました: %1</translation>
    </message>
</context>
</TS>
